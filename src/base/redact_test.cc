/*
 * Runs Redact over a table of texts and secrets, then checks that RedactError builds a new error
 * only when something was hidden. The table covers both matching rules, secrets that overlap the
 * replacement text, and empty input.
 */
#include "base/redact.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Redact, OnePassThatEndsAndSparesOrdinaryText) {
  struct Case {
    std::string name;
    std::vector<std::string> secrets;
    std::string text, want;
  } cases[] = {
      {"a secret inside its own replacement",
       {"e"},
       "e [redacted] e",
       "[redacted] [redacted] [redacted]"},
      {"a letter of every word",
       {"t"},
       "connect to 127.0.0.1:8: timed out",
       "connect to 127.0.0.1:8: timed out"},
      {"a digit of an address",
       {"1"},
       "connect to 127.0.0.1:1: refused",
       "connect to 127.0.0.1:[redacted]: refused"},
      {"the replacement's own word", {"redacted"}, "redacted", "[redacted]"},
      {"the replacement itself", {"[redacted]"}, "a [redacted] b", "a [redacted] b"},
      {"a long secret inside a word", {"tok-3f9a1c7e"}, "xtok-3f9a1c7ey", "x[redacted]y"},
      {"a short secret standing alone",
       {"abc"},
       "Authorization: Bearer abc\r\n",
       "Authorization: Bearer [redacted]\r\n"},
      {"a short secret quoted", {"abc"}, R"({"h":"Bearer abc"})", R"({"h":"Bearer [redacted]"})"},
      {"a short secret inside a token", {"abc"}, "abc.def abc_ =abc", "abc.def abc_ =abc"},
      {"the longest of two at one place",
       {"tok-3f9a1c7e", "Bearer tok-3f9a1c7e"},
       "echo: Bearer tok-3f9a1c7e tok-3f9a1c7e",
       "echo: [redacted] [redacted]"},
      {"back to back", {"tok-3f9a1c7e"}, "tok-3f9a1c7etok-3f9a1c7e", "[redacted][redacted]"},
      {"empty secret", {""}, "nothing", "nothing"},
      {"no secrets", {}, "x", "x"},
      {"empty text", {"e"}, "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(base::Redact(c.text, c.secrets), c.want) << c.name;
}

// Matching both the wrapper and its cause shows that the error itself came back, since an error
// rebuilt from the text would have lost the chain.
TEST(Redact, ErrorsKeepTheirIdentityWhenNothingIsHidden) {
  const std::vector<std::string> secrets = {"tok-3f9a1c7e"};
  base::Error clean = base::wrap("GET /x", base::errorf("refused"));
  base::Error same = base::RedactError(clean, secrets);
  EXPECT_TRUE(base::is(same, clean));
  EXPECT_TRUE(base::is(same, clean.cause()));

  base::Error leaky = base::errorf("502 Bad Gateway: Bearer tok-3f9a1c7e");
  EXPECT_EQ(base::RedactError(leaky, secrets).message(), "502 Bad Gateway: Bearer [redacted]");
  // An empty Error stays empty and does not become an error with an empty text.
  EXPECT_FALSE(base::RedactError(base::Error(), secrets));
}
