/*
 * Runs a command through popen, collecting its standard output until it ends, and quotes paths for
 * use in such commands.
 */
#include "testing/shell.h"

#include <stdio.h>
#include <sys/wait.h>

namespace testing_support {

std::string ShellOutput(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) {
    if (status) *status = -1;
    return out;
  }
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  int st = pclose(p);
  // A shell ended by a signal has no exit code and gives -1, as a failed pclose does.
  if (status) *status = st != -1 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

std::string ShellQuote(const std::string& path) {
  std::string out = "'";
  // A quote closes the string, is added escaped, and opens it again: it's becomes 'it'\''s'.
  for (char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace testing_support
