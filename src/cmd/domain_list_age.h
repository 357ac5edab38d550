// The AGE column of "domain list".
#pragma once

#include <string>
#include <string_view>

#include "base/clock.h"

namespace cmd {

// How long ago the RFC 3339 |timestamp| was, as of |clock|: "-" when empty or unparsable,
// "just now" under a minute (future times included), else whole minutes "Nm" under an hour,
// hours "Nh" under a day, days "Nd" from then on, each rounded down.
std::string humanAge(std::string_view timestamp, const base::Clock& clock = base::SystemClock());

}  // namespace cmd
