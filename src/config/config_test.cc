/*
 * Exercises the configuration file on a real file system, in a temporary directory for each test
 * that touches files. The vector test checks parsing and the exact bytes written; the others check
 * error texts, path lookup, modes and what remains after failed, killed or repeated operations.
 * Save, Load and Clear share one path and one temporary name pattern, so several tests list the
 * whole directory rather than look at the file alone. An Error is true on failure, so ASSERT_FALSE
 * around Save or Clear demands success.
 */
#include "config/config.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/tempfile.h"
#include "testing/file_io.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"
#include "testing/vectors.h"

namespace config {
namespace {

using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFile;

mode_t ModeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The order is that of readdir, so a caller expecting more than one name must sort or count. A
// directory that cannot be opened gives an empty list.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return out;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") out.push_back(n);
  }
  closedir(d);
  return out;
}

TEST(Config, Vectors) {
  const std::string kStandIn = "https://console.example.invalid";
  TempDir dir;
  const std::string path = dir.file("config.yaml");
  for (const auto& c : testing_support::LoadVectors("config.jsonl")) {
    SCOPED_TRACE(c["note"].get<std::string>());
    if (c["op"] == "read") {
      WriteFile(dir.file("config.yaml"), c["input"].get<std::string>());
      auto got = Load(path);
      if (c.contains("error")) {
        ASSERT_FALSE(got.ok());
        // Only the prefix is compared, so the vectors fix which inputs are refused, not the
        // wording of the cause.
        EXPECT_TRUE(got.error().message().starts_with("parse config: ")) << got.error().message();
        continue;
      }
      ASSERT_TRUE(got.ok()) << got.error().message();
      std::string server = c["output"]["server"];
      // An expected server that is empty or equals the constant above means the DefaultServer
      // compiled into this build.
      if (server == kStandIn || server.empty()) server = DefaultServer;
      EXPECT_EQ(got->Server, server);
      EXPECT_EQ(got->Token, c["output"]["token"].get<std::string>());
      EXPECT_EQ(got->Username, c["output"]["username"].get<std::string>());
    } else {
      const auto& in = c["input"];
      ASSERT_FALSE(Save(path, Config{in["server"], in["token"], in["username"]}));
      // The text is compared byte for byte, so key order, quoting and the final newline all count.
      EXPECT_EQ(ReadFile(dir.file("config.yaml")), c["output"].get<std::string>());
    }
  }
}

TEST(Config, ParseErrorsSayWhatAndWhere) {
  TempDir dir;
  const std::string path = dir.file("config.yaml");
  struct Case {
    std::string input, want;
  };
  // Lines count from 1. A value of the wrong kind is reported at the line of its key, even when
  // the value starts on the next line, and a repeated key at its second appearance.
  const Case cases[] = {
      {"token: x\nserver: [a, b]\n", "parse config: line 2: server must be a text, not a list"},
      {"username:\n  a: b\n", "parse config: line 1: username must be a text, not a mapping"},
      {"server: a\nserver: b\n", "parse config: line 2: duplicate key \"server\""},
      {"- a\n", "parse config: line 1: the top level is a list, want a mapping"},
      {"\tserver: a\n", "parse config: line 1: tab character used for indentation"},
  };
  for (const auto& c : cases) {
    WriteFile(dir.file("config.yaml"), c.input);
    auto got = Load(path);
    ASSERT_FALSE(got.ok()) << c.input;
    EXPECT_EQ(got.error().message(), c.want);
  }
}

TEST(Config, PathFromEnvironment) {
  ScopedEnv home("HOME", "/home/someone");
  {
    ScopedEnv cfg("OXLEN_CONFIG", "rel/c.yaml");
    EXPECT_EQ(*Path(), "rel/c.yaml");
  }
  {
    ScopedEnv cfg("OXLEN_CONFIG", "");
    EXPECT_EQ(*Path(), "/home/someone/.oxlen/config.yaml");
  }
  // std::nullopt unsets the variable, whereas the block above sets it to an empty string; both
  // must fall back to HOME.
  ScopedEnv cfg("OXLEN_CONFIG", std::nullopt);
  EXPECT_EQ(*Path(), "/home/someone/.oxlen/config.yaml");
  ScopedEnv no_home("HOME", std::nullopt);
  const std::string want = "resolve home dir: $HOME is not defined";
  EXPECT_EQ(Path().error().message(), want);
}

TEST(Config, LoadNeverCreatesAndSaveCreatesOwnerOnly) {
  TempDir dir;
  const std::string path = dir.file("a/b/config.yaml");
  auto got = Load(path);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->Server, DefaultServer);
  // Not even the missing parent directory "a" may appear after a Load.
  EXPECT_TRUE(Names(dir.path()).empty());

  ASSERT_FALSE(Save(path, Config{"https://a", "tok", "me"}));
  EXPECT_EQ(ModeOf(dir.file("a")), 0700u);
  EXPECT_EQ(ModeOf(dir.file("a/b")), 0700u);
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(Names(dir.file("a/b")), std::vector<std::string>{"config.yaml"});
  got = Load(path);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->Server, "https://a");
  EXPECT_EQ(got->Token, "tok");
  EXPECT_EQ(got->Username, "me");

  // An existing directory keeps its mode; an existing file is replaced with mode 0600.
  ASSERT_EQ(chmod(dir.file("a/b").c_str(), 0755), 0);
  // The wider mode must not survive: Save renames a new file over this one instead of writing into
  // it, so the file ends with mode 0600.
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  ASSERT_FALSE(Save(path, Config{"https://b", "", ""}));
  EXPECT_EQ(ModeOf(dir.file("a/b")), 0755u);
  EXPECT_EQ(ModeOf(path), 0600u);
  // An empty token or username is left out altogether, not written as an empty value.
  EXPECT_EQ(ReadFile(path), "server: https://b\n");
}

TEST(Config, FailedSaveLeavesTheOldFileAndNoTempFile) {
  TempDir dir;
  const std::string path = dir.file("config.yaml");
  ASSERT_FALSE(Save(path, Config{"https://old", "", ""}));

  // The write fails: the process may not write files longer than 8 bytes.
  struct rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  // Only the soft limit is lowered. The hard limit stays as it was, so the process can raise the
  // soft one again afterwards.
  struct rlimit small = {8, old_limit.rlim_max};
  // Passing the limit raises SIGXFSZ, which ends the process by default. With the signal ignored,
  // the write fails with an error that Save can report. This must be in place before the limit is
  // set.
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  base::Error err = Save(path, Config{"https://new-and-longer", "", ""});
  // The limit is lifted before anything is checked, since it applies to the whole process and
  // would also stop the test program from writing a longer file.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.message().starts_with("write temp file: write " + dir.path() + "/.config."))
      << err.message();
  EXPECT_EQ(ReadFile(dir.file("config.yaml")), "server: https://old\n");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"config.yaml"});

  // The rename fails: the path names a directory.
  const std::string path2 = dir.path() + "/sub";
  ASSERT_EQ(mkdir(dir.file("sub/").c_str(), 0700), 0);
  WriteFile(dir.file("sub/keep"), "x");
  // The parent of path2 is the temporary directory, so Save makes its temporary file beside sub,
  // where the count below would reveal it.
  err = Save(path2, Config{"https://new", "", ""});
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.message().starts_with("rename temp file: rename " + dir.path() + "/.config."))
      << err.message();
  EXPECT_EQ(Names(dir.path()).size(), 2u);  // config.yaml and sub, no temporary file
}

TEST(Config, SaveAndClearRemoveWhatKilledSavesLeftBehind) {
  TempDir dir;
  const std::string path = dir.file("config.yaml");
  // A save in another process, stopped before its rename: its temporary file holds the token.
  int ready[2];
  // The pipe is a handshake: the child writes one byte after it has created and filled its
  // temporary file, and the parent's read waits for it. Otherwise Save could run before that file
  // exists.
  ASSERT_EQ(pipe(ready), 0);
  pid_t saver = fork();
  ASSERT_GE(saver, 0);
  if (saver == 0) {
    auto tmp = base::CreateTempFile(dir.path(), ".config.*.tmp");
    if (tmp.ok()) (void)!write(tmp->fd(), "token: secret\n", 14);
    (void)!write(ready[1], "x", 1);
    // Keeps the child alive with its temporary file still held, which is what marks the file as
    // belonging to a live save.
    pause();
    _exit(0);
  }
  char b;
  ASSERT_EQ(read(ready[0], &b, 1), 1);
  close(ready[0]);
  close(ready[1]);
  WriteFile(dir.file(".config.123.tmp"), "token: older\n");  // its writer is long gone

  ASSERT_FALSE(Save(path, Config{"https://a", "t", ""}));
  std::vector<std::string> names = Names(dir.path());
  // readdir gives no fixed order. After sorting, the temporary file comes first, because '.' sorts
  // before 'c'.
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 2u);  // the live save's file stays
  EXPECT_TRUE(names[0].starts_with(".config.") && names[0] != ".config.123.tmp") << names[0];
  EXPECT_EQ(names[1], "config.yaml");

  kill(saver, SIGKILL);  // kill -9: no handler of the saver runs
  int status = 0;
  // kill only sends the signal. Waiting for the child makes sure that it is gone and holds its
  // file no longer when Clear looks for leftovers.
  ASSERT_EQ(waitpid(saver, &status, 0), saver);
  EXPECT_FALSE(Clear(path));
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{});

  WriteFile(dir.file(".config.4.tmp"), "token: older\n");
  EXPECT_FALSE(Clear(path));  // also without a configuration file
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{});
}

TEST(Config, ClearRemovesOnlyTheFile) {
  TempDir dir;
  const std::string path = dir.file("config.yaml");
  ASSERT_FALSE(Save(path, Config{"https://a", "t", ""}));
  WriteFile(dir.file("state.json"), "{}");
  EXPECT_FALSE(Clear(path));
  // The second call finds no file, which counts as success.
  EXPECT_FALSE(Clear(path));
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"state.json"});

  const std::string path2 = dir.path();  // a directory cannot be read or removed
  EXPECT_EQ(Load(path2).error().message(), "read config: read " + dir.path() + ": is a directory");
  // The wording comes from Linux, where unlink on a directory fails with EISDIR.
  EXPECT_EQ(Clear(path2).message(), "remove config: remove " + dir.path() + ": is a directory");
}

// A FIFO would block the open until some writer comes, a terminal or /dev/zero the reads: every
// file that is not regular is refused at once.
TEST(Config, SpecialFilesAreRefused) {
  TempDir dir;
  const std::string fifo = dir.file("config.yaml");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // /dev/null would not block and would read as empty, yet it must be refused like the others
  // instead of giving the defaults.
  for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/dev/null")}) {
    auto c = Load(path);
    ASSERT_FALSE(c.ok()) << path;
    EXPECT_EQ(c.error().message(), "read config: read " + path + ": not a regular file");
  }
}

}  // namespace
}  // namespace config
