// Trimming typed answers and names the way users expect: Unicode spaces count as white space.
#pragma once

#include <string_view>

namespace cmd {

// |s| without its leading and trailing white space (ASCII white space, U+0085, U+00A0 and the
// Unicode space separators, line and paragraph separators included).
std::string_view trimSpace(std::string_view s);

}  // namespace cmd
