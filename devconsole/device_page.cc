/*
 * Builds the sign-in pages as strings: each public page function composes a body and hands it to
 * Page, which adds the shared head, style and heading. Page escapes the title but inserts the body
 * as it is, so its callers must pass outside text through HtmlEscape first. No state is kept here;
 * the forms send their fields back to /device.
 */
#include "devconsole/device_page.h"

namespace devconsole {
namespace {

std::string Page(std::string_view title, const std::string& body) {
  std::string out =
      "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>" + HtmlEscape(title) +
      "</title>\n<style>body{font-family:sans-serif;max-width:32em;margin:4em auto}"
      ".code{font:bold 2em monospace;letter-spacing:.1em}button{margin-right:1em}</style>"
      "</head>\n<body>\n<h1>" +
      HtmlEscape(title) + "</h1>\n";
  out += body;
  out += "</body></html>\n";
  return out;
}

}  // namespace

std::string HtmlEscape(std::string_view text) {
  std::string out;
  // One pass over the input, with the output never scanned again, so the ampersand of an inserted
  // reference stays as it is. Text that is already escaped does get escaped a second time.
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string DeviceCodeEntryPage() {
  return Page("Sign in a device",
              "<form method=\"get\" action=\"/device\">\n"
              "<p><label>Code <input name=\"code\" autofocus></label></p>\n"
              "<p><button type=\"submit\">Continue</button></p>\n</form>\n");
}

std::string DeviceDecisionPage(std::string_view user_code) {
  // Used both as text and inside a quoted attribute; since quotes are replaced too, one in the
  // code cannot end the attribute early.
  std::string code = HtmlEscape(user_code);
  return Page("Sign in a device",
              "<p>Confirm that the terminal shows this code:</p>\n<p class=\"code\">" + code +
                  "</p>\n<form method=\"post\" action=\"/device\">\n"
                  "<input type=\"hidden\" name=\"code\" value=\"" +
                  code +
                  "\">\n"
                  "<p><label>User name <input name=\"username\" value=\"dev\"></label></p>\n"
                  "<p><button type=\"submit\" name=\"action\" value=\"approve\">Approve</button>"
                  "<button type=\"submit\" name=\"action\" value=\"deny\">Deny</button></p>\n"
                  "</form>\n");
}

std::string DeviceMessagePage(std::string_view title, std::string_view message) {
  return Page(title, "<p>" + HtmlEscape(message) + "</p>\n");
}

}  // namespace devconsole
