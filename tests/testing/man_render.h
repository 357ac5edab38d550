// Manual pages as a reader sees them: rendered by man-db and groff.
#pragma once

#include <string>

namespace testing_support {

// The page at |path| rendered by man(1).
struct RenderedPage {
  std::string text;      // plain text, very wide lines, every run of white space one space
  std::string warnings;  // what the formatter said (man --warnings, as lintian checks pages)
  std::string lint;      // what mandoc -T lint said, style remarks included
  int status = -1;       // man's exit status when rendering the text
};

RenderedPage RenderManPage(const std::string& path);

}  // namespace testing_support
