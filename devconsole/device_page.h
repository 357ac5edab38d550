// The HTML pages of the browser side of the device sign-in (/device).
#pragma once

#include <string>
#include <string_view>

namespace devconsole {

// A form that asks for a user code and shows it with GET /device?code=...
std::string DeviceCodeEntryPage();

// Shows |user_code| with a user-name field (default "dev") and Approve / Deny buttons that POST
// code, username and action ("approve" or "deny") to /device.
std::string DeviceDecisionPage(std::string_view user_code);

// A page with a heading and one paragraph, for outcomes and errors.
std::string DeviceMessagePage(std::string_view title, std::string_view message);

// |text| with &, <, >, " and ' replaced by character references.
std::string HtmlEscape(std::string_view text);

}  // namespace devconsole
