// oxlen-console-man: writes the manual pages of oxlen-console into a directory, dated with the
// release's date. The build runs it, so the pages always describe the tree of the program built
// beside them.
#include <cstdio>

#include "cmd/man_pages.h"
#include "cmd/root.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: oxlen-console-man DIR DATE\n");
    return 2;
  }
  auto root = cmd::NewRoot(cmd::Session());
  if (base::Error err = cmd::writeManPages(*root, argv[1], argv[2])) {
    std::fprintf(stderr, "error: %s\n", err.message().c_str());
    return 1;
  }
  return 0;
}
