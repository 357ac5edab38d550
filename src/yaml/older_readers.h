// Plain texts that this program's reader keeps as strings but older YAML readers (the 1.1
// rules) take as other types. The writer quotes them too, so that its output reads back the
// same everywhere.
#pragma once

#include <string_view>

namespace yaml {

// True when |text| is one of the y/n/yes/no/on/off words (in three capitalisations; y and n in
// two), a base-60 number ("1:30", "-1_0:30.5") or a timestamp ("2001-12-14",
// "2001-12-14t21:59:43.10-05:00", "2001-12-14 21:59:43.10") with a real date.
bool OlderReadersResolveAsNonString(std::string_view text);

}  // namespace yaml
