// Server text reaches a terminal with its control characters escaped, and a pipe byte for byte.
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include "cmd/root.h"
#include "testing/domain_cmd_test.h"

namespace {

using testing_support::DomainCmdTest;

// Runs |args| with the output going to a terminal, then to a pipe; returns both outputs.
struct Outputs {
  std::string terminal, piped;
};

class TerminalOutputTest : public DomainCmdTest {
 protected:
  // Both runs get the same arguments and the same prepared answers, so the two texts can differ
  // only through what the writer says about being a terminal. Commands that change something, such
  // as deploy and delete, run twice as well.
  Outputs Both(const std::vector<std::string>& args) {
    base::StringWriter tty(/*terminal=*/true), pipe;
    EXPECT_EQ(Run(args, "", &tty), "");
    EXPECT_EQ(Run(args, "", &pipe), "");
    return {tty.str(), pipe.str()};
  }
};

TEST_F(TerminalOutputTest, ListTableEscapesCellsBeforeAligningThem) {
  answers_.list =
      R"([{"id":"d1","name":"web\u001b[2J","namespace":"a\tb","image":"x\ny","phase":"R\u009bdy"}])";
  Outputs got = Both({"domain", "list"});
  // Widths must be taken from the escaped text. The name is 7 bytes raw but 10 characters once
  // escaped, so the NAME column is 10 wide plus a gap of 2. Measured before escaping, the later
  // columns would shift.
  EXPECT_EQ(got.terminal,
            "ID  NAME        NAMESPACE  IMAGE  PHASE      URL  AGE\n"
            "d1  web\\x1b[2J  a\\tb       x\\ny   R\\u009bdy       -\n");
  EXPECT_NE(got.piped.find("web\x1b[2J"), std::string::npos) << got.piped;
  // U+009B is C2 9B in UTF-8. The literal is split because a hex escape takes in every hex digit
  // that follows, and the "d" would become part of it.
  EXPECT_NE(got.piped.find("R\xC2\x9B"
                           "dy"),
            std::string::npos)
      << got.piped;
}

TEST_F(TerminalOutputTest, StatusValuesAreEscaped) {
  // Left raw, the line break in the error would let the server's message start a line that looks
  // like another field.
  answers_.status =
      R"({"id":"d1","name":"web","phase":"Ready\u001b[0m","error":"boom\r\nERROR: fake"})";
  Outputs got = Both({"domain", "status", "d1"});
  EXPECT_EQ(got.terminal,
            "ID:        d1\nNAME:      web\nPHASE:     Ready\\x1b[0m\nREPLICAS:  0\n"
            "ERROR:     boom\\r\\nERROR: fake\n");
  EXPECT_EQ(got.piped,
            "ID:        d1\nNAME:      web\nPHASE:     Ready\x1b[0m\nREPLICAS:  0\n"
            "ERROR:     boom\r\nERROR: fake\n");
}

TEST_F(TerminalOutputTest, JSONEscapesWhatItWouldOtherwiseLeaveRaw) {
  answers_.domain = R"({"id":"d1","name":"w\u009b\u007f\u001b"})";
  Outputs got = Both({"domain", "get", "d1", "-o", "json"});
  EXPECT_NE(got.terminal.find(R"("name": "w\u009b\u007f\u001b")"), std::string::npos)
      << got.terminal;
  EXPECT_NE(got.piped.find("\"name\": \"w\xC2\x9B\x7F\\u001b\""), std::string::npos) << got.piped;
}

TEST_F(TerminalOutputTest, CreatedAndDeletingLinesAreEscaped) {
  answers_.created = R"({"id":"n1\u001b[2J","name":"web"})";
  EXPECT_EQ(Both({"domain", "deploy", "web", "--image", "nginx", "--namespace", "apps"}).terminal,
            "Created web (id=n1\\x1b[2J)\n");
  answers_.domain = R"({"id":"d1","name":"web\u0007"})";
  Outputs got = Both({"domain", "delete", "d1", "--yes"});
  // The bell byte becomes \a, while the ellipsis U+2026 is no control character and passes
  // unchanged to both outputs.
  EXPECT_EQ(got.terminal, "Deleting web\\a (id=d1)\u2026\n");
  EXPECT_EQ(got.piped, "Deleting web\a (id=d1)\u2026\n");
}

// What cmd::Main writes on standard error for |args| run with |session|, with standard error on
// |fd|.
std::string MainStderr(std::vector<std::string> args, const cmd::Session& session, int fd,
                       int read_fd) {
  // The pointers lead into this function's own copy of the arguments. No null entry ends the
  // array, as Main reads no further than argc.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // Main writes its error line straight to descriptor 2, past the session's writers, so the
  // descriptor itself is swapped and then restored.
  const int saved = dup(2);
  dup2(fd, 2);
  const int status = cmd::Main(static_cast<int>(argv.size()), argv.data(), session);
  dup2(saved, 2);
  close(saved);
  EXPECT_EQ(status, 1);
  std::string got;
  char buf[4096];
  // The caller still holds the writing side open, so a blocking read would wait forever once the
  // text is drained. Non-blocking, the read fails instead and ends the loop; Main has already
  // returned, so nothing more is due.
  fcntl(read_fd, F_SETFL, fcntl(read_fd, F_GETFL) | O_NONBLOCK);
  for (ssize_t n; (n = read(read_fd, buf, sizeof buf)) > 0;)
    got.append(buf, static_cast<size_t>(n));
  return got;
}

TEST_F(TerminalOutputTest, ErrorLineOnAPseudoTerminal) {
  // The failing status makes the server's message part of the error text, which carries its
  // control characters to Main.
  answers_.domain_status = 500;
  answers_.domain = R"({"error":"\u001b[2Jgone\r\nall fine"})";
  const std::vector<std::string> args = {"oxlen-console", "domain", "get", "d1"};

  int master = posix_openpt(O_RDWR | O_NOCTTY);
  // Both calls must succeed before the other side can be opened. Skipping here leaves out the pipe
  // check below too.
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    GTEST_SKIP() << "no pseudo-terminal on this machine";
  }
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  struct termios raw;
  ASSERT_EQ(tcgetattr(slave, &raw), 0);
  cfmakeraw(&raw);  // bytes as written, no "\n" to "\r\n"
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
  EXPECT_EQ(MainStderr(args, session_, slave, master),
            "error: 500 Internal Server Error: \\x1b[2Jgone\\r\\nall fine\n");
  close(slave);
  close(master);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The same failure over a pipe, read from fds[0]: the bytes arrive unescaped.
  EXPECT_EQ(MainStderr(args, session_, fds[1], fds[0]),
            "error: 500 Internal Server Error: \x1b[2Jgone\r\nall fine\n");
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
