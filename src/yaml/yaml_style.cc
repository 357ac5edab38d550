/*
 * Picks the form in which a string is written and builds the two quoted forms. ChooseYAMLStyle
 * first settles the cases that depend on the whole text, then lets Analyze scan it rune by rune
 * and takes the simplest form left. Double quotes are the fallback, since escapes can express any
 * rune. The quoting functions do not check that their form suits the text, so the choice comes
 * first.
 */
#include "yaml/yaml_style.h"

#include <cstdint>
#include <string>

#include "base/utf8.h"
#include "yaml/scalar.h"

namespace yaml {
namespace {

// Printable for the writer: tab and the line breaks other than \n are not, nor NEL, BOM or the
// non-characters U+FFFE/U+FFFF; every other non-control rune is.
bool IsPrintable(uint32_t r) {
  // Newline counts as printable so that multi-line text can still become a literal block. U+2028
  // and U+2029 fall inside the third range, so callers handle them before asking here.
  return r == '\n' || (r >= 0x20 && r <= 0x7E) || (r >= 0xA0 && r <= 0xD7FF) ||
         (r >= 0xE000 && r <= 0xFFFD && r != 0xFEFF) || (r >= 0x10000 && r <= 0x10FFFF);
}

bool IsBreak(uint32_t r) {
  return r == '\n' || r == '\r' || r == 0x85 || r == 0x2028 || r == 0x2029;
}
bool IsBlank(uint32_t r) { return r == ' ' || r == '\t'; }

// Characters that cannot start a plain scalar; "?", ":" and "-" cannot when a blank follows.
constexpr std::string_view kFirstIndicators = "#,[]{}&*!|>'\"%@`";

// What the text says about where each form can be used.
struct Analysis {
  // Each flag starts true and is only ever cleared.
  bool plain = true;
  bool single = true;
  bool block = true;
};

Analysis Analyze(std::string_view s) {
  bool block_indicators = false, leading_space = false, leading_break = false,
       trailing_space = false, trailing_break = false, break_space = false, space_break = false,
       special = false, tab = false, line_breaks = false;
  if (s.substr(0, 3) == "---" || s.substr(0, 3) == "...") block_indicators = true;
  bool preceded_by_whitespace = true, previous_space = false, previous_break = false;
  size_t i = 0;
  while (i < s.size()) {
    size_t w;
    const uint32_t r = base::DecodeRune(s.substr(i), &w);
    const bool first = i == 0, last = i + w == s.size();
    uint32_t next = 0;
    if (!last) {
      size_t nw;
      next = base::DecodeRune(s.substr(i + w), &nw);
    }
    // The end of the text counts as whitespace because a line end may follow it: "a:" written
    // plain would read as a key.
    const bool followed_by_whitespace = last || IsBlank(next) || IsBreak(next);
    if (first) {
      // Without the ASCII test the cast would cut wider runes down to one byte: U+0123 would
      // become 0x23, which is "#".
      if (r < 0x80 && kFirstIndicators.find(static_cast<char>(r)) != std::string_view::npos) {
        block_indicators = true;
      } else if ((r == '?' || r == ':' || r == '-') && followed_by_whitespace) {
        block_indicators = true;
      }
    } else if ((r == ':' && followed_by_whitespace) || (r == '#' && preceded_by_whitespace)) {
      // "a: b" and "a #b" are caught here, while "a:b" and "a#b" can stay plain.
      block_indicators = true;
    }
    // Kept apart from special because a tab rules out plain and single quotes but not a literal
    // block.
    if (r == '\t') {
      tab = true;
    } else if (!IsPrintable(r)) {
      special = true;
    }
    if (IsBreak(r)) line_breaks = true;
    if (r == ' ') {
      if (first) leading_space = true;
      if (last) trailing_space = true;
      // "a\n b" sets break_space, which still allows a literal block; "a \nb" sets space_break,
      // which leaves only double quotes.
      if (previous_break) break_space = true;
      previous_space = true;
      previous_break = false;
    } else if (IsBreak(r)) {
      if (first) leading_break = true;
      if (last) trailing_break = true;
      if (previous_space) space_break = true;
      previous_break = true;
      previous_space = false;
    } else {
      previous_space = previous_break = false;
    }
    preceded_by_whitespace = IsBlank(r) || IsBreak(r);
    i += w;
  }
  Analysis a;
  if (leading_space || leading_break || trailing_space || trailing_break || line_breaks ||
      block_indicators) {
    a.plain = false;
  }
  if (trailing_space) a.block = false;
  if (break_space || tab) a.plain = a.single = false;
  if (space_break || special) a.plain = a.single = a.block = false;
  return a;
}

}  // namespace

// Looks for whole UTF-8 sequences, so the byte 0x85 inside another character, as in C3 85, is no
// match.
bool HasYAMLLineBreak(std::string_view s) {
  return s.find_first_of("\n\r") != std::string_view::npos ||
         s.find("\xC2\x85") != std::string_view::npos ||
         s.find("\xE2\x80\xA8") != std::string_view::npos ||
         s.find("\xE2\x80\xA9") != std::string_view::npos;
}

YAMLStyle ChooseYAMLStyle(std::string_view s, bool is_key) {
  if (!base::ValidUTF8(s)) return YAMLStyle::kBinary;
  // Also catches empty text, which reads as null, so s[0] below has a character to look at.
  if (PlainReadsAsNonString(s)) return YAMLStyle::kDoubleQuoted;
  // Separators and a leading break would not survive any other form.
  if (s[0] == '\n' || s.find("\xE2\x80\xA8") != std::string_view::npos ||
      s.find("\xE2\x80\xA9") != std::string_view::npos) {
    return YAMLStyle::kDoubleQuoted;
  }
  const Analysis a = Analyze(s);
  if (s.find('\n') != std::string_view::npos) {
    return a.block && !is_key ? YAMLStyle::kLiteral : YAMLStyle::kDoubleQuoted;
  }
  if (a.plain) return YAMLStyle::kPlain;
  // No line break gets this far: \n and the separators have returned above, and \r and U+0085 are
  // unprintable, which clears single. YAMLSingleQuoted depends on that.
  if (a.single) return YAMLStyle::kSingleQuoted;
  return YAMLStyle::kDoubleQuoted;
}

std::string YAMLSingleQuoted(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    // A backslash is an ordinary character in this form, so the quote is the one character to
    // change: it's becomes 'it''s'.
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

std::string YAMLDoubleQuoted(std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  while (!s.empty()) {
    size_t w;
    const uint32_t r = base::DecodeRune(s, &w);
    // The named escapes must come before the IsPrintable test, which would let \n, the quote, the
    // backslash and U+2028 through unescaped.
    switch (r) {
      case 0:
        out += "\\0";
        break;
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\v':
        out += "\\v";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      case 0x1B:
        out += "\\e";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case 0x85:
        out += "\\N";
        break;
      case 0x2028:
        out += "\\L";
        break;
      case 0x2029:
        out += "\\P";
        break;
      default:
        if (IsPrintable(r)) {
          out.append(s.substr(0, w));
        } else {
          const int digits = r <= 0xFF ? 2 : r <= 0xFFFF ? 4 : 8;
          out += digits == 2 ? "\\x" : digits == 4 ? "\\u" : "\\U";
          for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
            out += kHex[(r >> shift) & 0xF];
        }
    }
    s.remove_prefix(w);
  }
  return out + "\"";
}

}  // namespace yaml
