#include "cmd/root.h"

#include <cstdio>

namespace cmd {

int Main(int, char**) {
  std::fputs("error: not built yet\n", stderr);
  return 1;
}

}  // namespace cmd
