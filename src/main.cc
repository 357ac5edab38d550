// oxlen-console: the terminal client of the Oxlen console.
#include <cstdio>

#include "cmd/root.h"

int main(int argc, char** argv) { return cmd::Main(argc, argv); }
