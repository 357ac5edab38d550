// Fuzz target: any argument vector given to the whole command tree ends in a handler run, help or
// an error, never a crash. The input is split on NUL bytes into words.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/io.h"
#include "cli/command.h"
#include "cmd/root.h"

namespace {

// Handlers and the hook only count calls, so nothing touches files or the network.
void Record(cli::Command& c, int* runs) {
  if (c.run) {
    c.run = [runs](cli::Command& self, const std::vector<std::string>&) {
      (*runs)++;
      // Reading every flag value the command sees must be safe after any parse.
      for (cli::Flag* f : self.InheritedFlags()) (void)f->value->Get();
      for (const auto& f : self.LocalFlags().flags()) (void)f->value->Get();
      return base::Error();
    };
  }
  for (const auto& child : c.Commands()) Record(*child, runs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\0', start);
    if (end == std::string_view::npos) end = text.size();
    args.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  auto root = cmd::NewRoot(cmd::sessionFromEnvironment());
  base::StringWriter out, err;
  base::StringReader in("");
  root->SetOut(&out);
  root->SetErr(&err);
  root->SetIn(&in);
  int runs = 0, hooks = 0;
  root->persistent_pre_run = [&hooks](cli::Command&) { hooks++; };
  Record(*root, &runs);
  base::Error e = root->Execute(args);
  // An error means no handler ran and has a text; a handler runs at most once, after the hook.
  if (e && (runs != 0 || e.message().empty())) std::abort();
  if (runs > 1 || hooks > 1 || runs > hooks) std::abort();
  return 0;
}
