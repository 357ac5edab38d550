/*
 * Checks the escaping with a table of inputs, then that TerminalText escapes only for a terminal
 * writer, and last that FdWriter tells a real pseudo-terminal from a pipe.
 */
#include "base/terminal_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

// Some literals are split after a hexadecimal escape because such an escape takes in every
// hexadecimal digit that follows: unsplit, \x9b would swallow the 31. The explicit length 5 keeps
// the zero byte, where a plain C string would end.
TEST(EscapeControls, ControlsBecomeVisibleTheRestStays) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"web-1 Running", "web-1 Running"},
      {"\x1b[2J\x1b]0;pwned\x07", "\\x1b[2J\\x1b]0;pwned\\a"},
      {"a\r\nb\tc\b\f\v", "a\\r\\nb\\tc\\b\\f\\v"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"del\x7f", "del\\x7f"},
      {"csi \xC2\x9B"
       "31m, nel \xC2\x85",
       "csi \\u009b31m, nel \\u0085"},
      {"raw \x9b"
       "31m \xff",
       "raw \\x9b31m \\xff"},
      {"caf\xC3\xA9 \xE2\x9C\x93 \xC2\xA0 \xEF\xBF\xBD \\x41",
       "caf\xC3\xA9 \xE2\x9C\x93 \xC2\xA0 \xEF\xBF\xBD \\x41"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(base::EscapeControls(c.in), c.want) << c.want;
}

TEST(TerminalText, OnlyTerminalsGetTheEscapedForm) {
  base::StringWriter tty(/*terminal=*/true), pipe;
  EXPECT_EQ(base::TerminalText(tty, "a\x1b[31mb"), "a\\x1b[31mb");
  EXPECT_EQ(base::TerminalText(pipe, "a\x1b[31mb"), "a\x1b[31mb");
}

TEST(FdWriter, KnowsWhetherItWritesToATerminal) {
  // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    GTEST_SKIP() << "no pseudo-terminal on this machine";
  }
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_TRUE(base::FdWriter(slave, "/dev/pts").IsTerminal());
  EXPECT_FALSE(base::FdWriter(fds[1], "pipe").IsTerminal());
  for (int fd : {master, slave, fds[0], fds[1]}) close(fd);
}
