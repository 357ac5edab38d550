/*
 * Checks that wrapping joins the texts outermost first while the sentinel stays reachable by
 * identity.
 */
#include "base/error.h"

#include <gtest/gtest.h>

TEST(Error, WrapKeepsCauseReachable) {
  base::Error sentinel = base::Error::New("access denied");
  base::Error wrapped = base::wrap("fetch profile", base::wrap("GET /x", sentinel));
  EXPECT_EQ(wrapped.message(), "fetch profile: GET /x: access denied");
  EXPECT_TRUE(base::is(wrapped, sentinel));
  EXPECT_FALSE(base::is(wrapped, base::Error::New("access denied")));  // identity, not text
  // Wrapping success must stay success, so callers can wrap without checking first.
  EXPECT_FALSE(base::wrap("x", base::Error()));
  EXPECT_EQ(wrapped.cause().message(), "GET /x: access denied");
}
