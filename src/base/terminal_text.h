// Server text on a terminal: control characters shown, never obeyed. A terminal acts on control
// characters and escape sequences (clearing the screen, moving the cursor, retitling the window,
// rewriting what was printed), so text a server chose must reach it in a visible form; a pipe or
// a file gets the exact bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/io.h"

namespace base {

// True for the runes a terminal may act on: C0 controls (line feed and tab included), DEL and
// the C1 controls U+0080 to U+009F.
bool IsTerminalControl(uint32_t r);

// |text| with each terminal control, and each byte that is not UTF-8 (an 8-bit terminal reads
// 0x80-0x9F as C1 controls), written as an escape: \a \b \t \n \v \f \r, \xHH for other bytes
// below 0x20, DEL and invalid bytes, \u0080 to \u009f for C1. Everything else stays as it is.
std::string EscapeControls(std::string_view text);

// What of |text| may be written to |w|: EscapeControls(text) when |w| is a terminal, else
// |text| unchanged.
std::string TerminalText(const Writer& w, std::string_view text);

}  // namespace base
