/*
 * Checks that IsDev() is case-sensitive and accepts "dev" only alone or with a dash after it.
 */
#include "version/build_version.h"

#include <gtest/gtest.h>

TEST(IsDev, Cases) {
  struct Case {
    const char* v;
    bool dev;
  } cases[] = {{"", true},        {"dev", true},   {"dev-abc", true}, {"dev-", true},
               {"v0.2.0", false}, {"devx", false}, {"Dev", false},    {"Dev-1", false}};
  for (const auto& c : cases) EXPECT_EQ(version::IsDev(c.v), c.dev) << c.v;
}
