#include "testing/man_render.h"

#include "testing/file_io.h"
#include "testing/shell.h"

namespace testing_support {

RenderedPage RenderManPage(const std::string& path) {
  // Wide enough that no line of ours wraps, so no word is hyphenated across lines. The
  // formatter's warnings go to a file beside the page.
  const std::string warnings_path = path + ".warnings";
  RenderedPage page;
  std::string raw = ShellOutput(
      "LC_ALL=C.UTF-8 MANROFFSEQ='' MAN_KEEP_FORMATTING= MANWIDTH=1000 man --warnings -E UTF-8 "
      "-l " +
          ShellQuote(path) + " 2>" + ShellQuote(warnings_path),
      &page.status);
  page.warnings = ReadFile(warnings_path);
  page.lint = ShellOutput("mandoc -T lint " + ShellQuote(path) + " 2>&1");
  bool space = false;
  for (char c : raw) {
    if (c == ' ' || c == '\n' || c == '\t') {
      space = true;
      continue;
    }
    if (space && !page.text.empty()) page.text += ' ';
    space = false;
    page.text += c;
  }
  return page;
}

}  // namespace testing_support
