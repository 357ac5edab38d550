// How the YAML writer chooses the form of a string scalar, and the quoted forms themselves.
#pragma once

#include <string>
#include <string_view>

namespace yaml {

enum class YAMLStyle { kPlain, kSingleQuoted, kDoubleQuoted, kLiteral, kBinary };

// The form in which |s| reads back as the same string. Invalid UTF-8 gives kBinary. A key is
// never a literal block.
YAMLStyle ChooseYAMLStyle(std::string_view s, bool is_key);

// True when |s| holds a line break (\n, \r, U+0085, U+2028, U+2029).
bool HasYAMLLineBreak(std::string_view s);

// |s| in single quotes, inner quotes doubled. |s| must have no line break.
std::string YAMLSingleQuoted(std::string_view s);

// |s| in double quotes with YAML escapes (\0 \a \b \t \n \v \f \r \e \N \L \P, \xHH, \uHHHH,
// \UHHHHHHHH) for everything not printable; printable non-ASCII is kept as it is.
std::string YAMLDoubleQuoted(std::string_view s);

}  // namespace yaml
