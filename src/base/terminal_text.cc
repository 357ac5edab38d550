/*
 * Rewrites text one rune at a time so that a terminal shows control characters instead of acting
 * on them, and does so only for writers that are terminals.
 */
#include "base/terminal_text.h"

#include "base/utf8.h"

namespace base {
bool IsTerminalControl(uint32_t r) { return r < 0x20 || (r >= 0x7F && r <= 0x9F); }

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    size_t width = 0;
    const uint32_t r = DecodeRune(text, &width);
    const bool invalid = r == kRuneError && width == 1;  // a real U+FFFD is 3 bytes wide
    if (!invalid && !IsTerminalControl(r)) {
      out.append(text.substr(0, width));
    } else if (invalid) {
      out += "\\x";
      AppendHex(&out, static_cast<unsigned char>(text[0]), 2);
    } else if (r >= '\a' && r <= '\r') {
      out += '\\';
      // The string is indexed from 7, the code of \a: tab is 9, so index 2 gives t.
      out += "abtnvfr"[r - '\a'];  // \a \b \t \n \v \f \r
    } else {
      out += r < 0x80 ? "\\x" : "\\u00";
      AppendHex(&out, r, 2);
    }
    text.remove_prefix(width);
  }
  return out;
}

std::string TerminalText(const Writer& w, std::string_view text) {
  return w.IsTerminal() ? EscapeControls(text) : std::string(text);
}

}  // namespace base
