/*
 * Checks the life of temporary files and the whole-file helpers on real files in temporary
 * directories. The tests look at effects from outside: names through lstat, descriptors through
 * fcntl, locks through a second open of the same file, leftovers by counting directory entries.
 * Ownership is the common thread: an uncommitted name goes when its last owner is dropped, and a
 * committed file stays. An Error converts to true when it holds a failure, so ASSERT_FALSE around
 * a call demands success.
 */
#include "base/tempfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "base/io.h"
#include "testing/fifo.h"
#include "testing/file_io.h"
#include "testing/temp_dir.h"

namespace base {
namespace {

using testing_support::TempDir;

size_t EntryCount(const std::string& dir) {
  size_t n = 0;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    // The comparison adds 0 or 1. Hidden names such as .u.1.tmp do count, so a leftover temporary
    // file shows in the result.
    n += name != "." && name != "..";
  }
  closedir(d);
  return n;
}

TEST(CreateTempFile, UniqueOwnerOnlyNamesFromThePattern) {
  TempDir dir;
  std::set<std::string> names;
  std::vector<TempFile> held;  // all kept, so that every name is drawn among existing ones
  for (int i = 0; i < 50; ++i) {
    auto t = CreateTempFile(dir.path(), ".config.*.tmp");
    ASSERT_TRUE(t.ok()) << t.error().message();
    // The extra 1 skips the slash between the directory and the name.
    std::string name = t->path().substr(dir.path().size() + 1);
    EXPECT_TRUE(name.starts_with(".config.") && name.ends_with(".tmp")) << name;
    // Longer than the pattern without its star, so at least one character was put in its place.
    EXPECT_GT(name.size(), std::string(".config..tmp").size());
    names.insert(name);
    struct stat st;
    ASSERT_EQ(fstat(t->fd(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    held.push_back(std::move(*t));
  }
  // A set drops duplicates, so 50 entries after 50 files mean that no name came up twice.
  EXPECT_EQ(names.size(), 50u);

  // Here the open fails because the directory is absent, not because the name is taken, so drawing
  // another name could not help and the error must come back.
  auto missing = CreateTempFile(dir.file("none"), "x*");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().message().starts_with("open " + dir.file("none") + "/x"));
}

// lstat does not follow links, so a symbolic link counts by itself. The stale-file test needs this
// to tell the link .config.8.tmp from the target it points to.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

TEST(RemoveStaleTempFiles, RemovesOnlyLeftoversOfThePatternThatNobodyHolds) {
  TempDir dir;
  // Names the star could stand for: digits only, here from 0 up to 4294967295, the largest 32-bit
  // value.
  const std::vector<std::string> stale = {".config.123.tmp", ".config.4294967295.tmp",
                                          ".config.0.tmp"};
  // Near misses: letters, no digits at all, eleven digits where 4294967295 has ten, an unrelated
  // name, text after the pattern and text before it.
  const std::vector<std::string> kept = {".config.abc.tmp",         ".config..tmp",
                                         ".config.12345678901.tmp", "config.yaml",
                                         ".config.12.tmp~",         "x.config.1.tmp"};
  for (const auto& name : stale) testing_support::WriteFile(dir.file(name), "token: secret\n");
  for (const auto& name : kept) testing_support::WriteFile(dir.file(name), "x");
  // A directory, and below it a symbolic link, whose names fit the pattern exactly: a fitting name
  // alone must not be enough for removal.
  ASSERT_EQ(mkdir(dir.file(".config.9.tmp").c_str(), 0700), 0);
  testing_support::WriteFile(dir.file("target"), "not ours to remove");
  ASSERT_EQ(symlink(dir.file("target").c_str(), dir.file(".config.8.tmp").c_str()), 0);

  // A writer that is still at work: this process through CreateTempFile, and a lock taken through
  // another descriptor, as another process would hold it.
  auto live = CreateTempFile(dir.path(), ".config.*.tmp");
  ASSERT_TRUE(live.ok());
  testing_support::WriteFile(dir.file(".config.77.tmp"), "x");
  // flock ties a lock to the open file description, not to the process, so this separate open
  // conflicts with later opens in the same process too.
  int other = open(dir.file(".config.77.tmp").c_str(), O_RDONLY);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);

  RemoveStaleTempFiles(dir.path(), ".config.*.tmp");
  for (const auto& name : stale) EXPECT_FALSE(Exists(dir.file(name))) << name;
  for (const auto& name : kept) EXPECT_TRUE(Exists(dir.file(name))) << name;
  for (const char* name : {".config.9.tmp", ".config.8.tmp", "target", ".config.77.tmp"}) {
    EXPECT_TRUE(Exists(dir.file(name))) << name;
  }
  EXPECT_TRUE(Exists(live->path()));

  close(other);  // its writer is gone
  RemoveStaleTempFiles(dir.path(), ".config.*.tmp");
  // Closing the only descriptor released the lock, so the name that survived the first sweep goes
  // in the second.
  EXPECT_FALSE(Exists(dir.file(".config.77.tmp")));
  EXPECT_TRUE(Exists(live->path()));
  RemoveStaleTempFiles(dir.file("missing"), ".config.*.tmp");  // nothing to do, nothing reported
}

TEST(CreateTempFile, HoldsTheLockUntilClosed) {
  TempDir dir;
  auto t = CreateTempFile(dir.path(), ".u.*.tmp");
  ASSERT_TRUE(t.ok());
  // Opened before Close, which removes the name of an uncommitted file. This descriptor still
  // reaches the file afterwards, so its lock can be tested once the name is gone.
  int other = open(t->path().c_str(), O_RDONLY);
  // LOCK_NB makes the refusal come back at once; a blocking request would wait for a lock that
  // this same thread holds.
  EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_FALSE(t->Close());
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  close(other);
}

// F_GETFD fails for a number that is not open. The answer concerns the number alone, so it is only
// meaningful while no later open has reused it.
bool IsOpen(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) != -1; }

TEST(TempFile, DroppedUncommittedRemovesItsFileOnce) {
  TempDir dir;
  std::string path;
  int fd = -1;
  {
    auto t = CreateTempFile(dir.path(), ".u.*.tmp");
    ASSERT_TRUE(t.ok());
    path = t->path();
    fd = t->fd();
    // Ownership passes from t to moved and then to assigned; only the last of them may remove the
    // name and close the descriptor.
    TempFile moved(std::move(*t));
    EXPECT_EQ(t->fd(), -1);
    EXPECT_EQ(t->path(), "");
    TempFile assigned;
    assigned = std::move(moved);
    // Both moved-from owners are dropped here first: the file and its descriptor stay.
    { TempFile gone = std::move(*t); }
    { TempFile gone = std::move(moved); }
    EXPECT_TRUE(Exists(path));
    EXPECT_TRUE(IsOpen(fd));
    EXPECT_EQ(assigned.path(), path);
  }
  // The block's end dropped assigned, the one real owner, so the name and the descriptor are both
  // gone.
  EXPECT_FALSE(Exists(path));
  EXPECT_FALSE(IsOpen(fd));

  // Assigning over an owner drops the file it held.
  auto first = CreateTempFile(dir.path(), ".u.*.tmp");
  auto second = CreateTempFile(dir.path(), ".u.*.tmp");
  ASSERT_TRUE(first.ok() && second.ok());
  // These must be copies: path() returns a reference to a member that the move below changes.
  const std::string first_path = first->path(), second_path = second->path();
  *first = std::move(*second);
  EXPECT_FALSE(Exists(first_path));
  EXPECT_TRUE(Exists(second_path));
  EXPECT_EQ(first->path(), second_path);
}

TEST(TempFile, CommitInstallsWithTheModeAndDropOnlyCloses) {
  TempDir dir;
  const std::string target = dir.file("target");
  testing_support::WriteFile(target, "old");
  auto t = CreateTempFile(dir.path(), ".u.*.tmp");
  ASSERT_TRUE(t.ok());
  ASSERT_FALSE(WriteAll(t->fd(), "new", t->path()));
  CommitSteps steps;
  // Differs from the 0600 the file was created with, so finding it on the target shows that Commit
  // set it.
  steps.mode = 0751;
  ASSERT_FALSE(t->Commit(target, steps));
  const int fd = t->fd();
  *t = TempFile();  // dropped after the commit: the installed file stays
  EXPECT_FALSE(IsOpen(fd));
  EXPECT_EQ(testing_support::ReadFile(target), "new");
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // The mask 07777 takes in the setuid, setgid and sticky bits as well, so none of them may be set
  // either.
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  // The one entry is the target: the rename used up the temporary name.
  EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(TempFile, FailedCommitLeavesTheTargetAndItsFileGoesWhenDropped) {
  struct Case {
    const char* name;
    bool target_is_dir;  // a non-empty directory, which rename(2) cannot replace
    bool refuse_before_rename;
    std::string want_prefix;  // of the error
  };
  // The first case fails in the rename and its error starts with the words set in steps.rename.
  // The second fails earlier, and its error has nothing put in front although steps.rename is set
  // there too.
  const Case cases[] = {
      {"rename fails", true, false, "install: rename "},
      {"refused before the rename", false, true, "stopped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string target = dir.file("target");
    if (c.target_is_dir) {
      ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
      testing_support::WriteFile(target + "/keep", "kept");
    } else {
      testing_support::WriteFile(target, "old");
    }
    std::string temp_path;
    {
      auto t = CreateTempFile(dir.path(), ".u.*.tmp");
      ASSERT_TRUE(t.ok());
      // Copied out because t no longer exists when the removal is checked after the block.
      temp_path = t->path();
      ASSERT_FALSE(WriteAll(t->fd(), "new", t->path()));
      CommitSteps steps;
      steps.mode = 0755;
      steps.rename = "install";
      if (c.refuse_before_rename) steps.before_rename = [] { return Error::New("stopped"); };
      Error err = t->Commit(target, steps);
      ASSERT_TRUE(err);
      EXPECT_TRUE(err.message().starts_with(c.want_prefix)) << err.message();
      EXPECT_TRUE(Exists(temp_path));  // still ours until dropped
    }
    EXPECT_FALSE(Exists(temp_path));
    if (c.target_is_dir) {
      EXPECT_EQ(testing_support::ReadFile(target + "/keep"), "kept");
    } else {
      EXPECT_EQ(testing_support::ReadFile(target), "old");
    }
    // Subdirectories are not entered, so a target directory with its file keep counts as one
    // entry, the same as a plain target.
    EXPECT_EQ(EntryCount(dir.path()), 1u);
  }
}

TEST(ReplaceFile, ReplacesWholeWithTheModeAndLeavesNoTempFile) {
  TempDir dir;
  const std::string path = dir.file("target");
  // Longer than the new text, so a write over the old bytes without truncation would leave a
  // visible tail.
  testing_support::WriteFile(path, "old contents that are longer");
  ASSERT_FALSE(ReplaceFile(path, "new", ".t.*.tmp", 0640));
  EXPECT_EQ(testing_support::ReadFile(path), "new");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(EntryCount(dir.path()), 1u);

  // Missing parents are not created, so the first step fails, and its words stand before those of
  // CreateTempFile.
  Error err = ReplaceFile(dir.file("no/such/dir/f"), "x", ".t.*.tmp", 0600);
  EXPECT_TRUE(err.message().starts_with("create temp file: open " + dir.file("no/such/dir/.t.")))
      << err.message();
}

TEST(RewriteRegularFile, ReplacesTheContentInPlace) {
  TempDir dir;
  const std::string path = dir.file("state");
  ASSERT_FALSE(RewriteRegularFile(path, "first, longer\n", 0600));
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // The inode tells a rewrite from a replacement: a renamed temporary file would bring its own
  // inode to the path.
  const ino_t inode = st.st_ino;
  // Now differs from the 0600 passed to the next call, which shows whether that argument touches
  // an existing file.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_FALSE(RewriteRegularFile(path, "second\n", 0600));
  EXPECT_EQ(testing_support::ReadFile(path), "second\n");
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, inode);                // the same file
  EXPECT_EQ(st.st_mode & 07777, 0640u);       // an existing file keeps its mode
  const std::string link = dir.file("link");  // through a symbolic link to it
  ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
  ASSERT_FALSE(RewriteRegularFile(link, "third\n", 0600));
  EXPECT_EQ(testing_support::ReadFile(path), "third\n");
}

// Opening a FIFO for writing waits for a reader, and a device takes whatever is written: neither
// is a file to rewrite.
TEST(RewriteRegularFile, RefusesAtOnceWhatIsNotARegularFile) {
  TempDir dir;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Error err;
  EXPECT_TRUE(testing_support::FinishesWithoutWaitingOn(
      fifo, [&] { err = RewriteRegularFile(fifo, "x\n", 0600); }));
  EXPECT_EQ(err.message(), "write " + fifo + ": not a regular file");

  // A FIFO that someone reads is refused before anything is written to it.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // O_NONBLOCK lets a FIFO be opened for reading with no writer present.
  ASSERT_GE(reader, 0);
  EXPECT_EQ(RewriteRegularFile(fifo, "x\n", 0600).message(),
            "write " + fifo + ": not a regular file");
  char buf[4];
  // With no writer and an empty buffer, read returns 0. Had the refused call written its two
  // bytes, they would be returned here.
  EXPECT_EQ(::read(reader, buf, sizeof buf), 0);
  ::close(reader);

  // The check applies to what the path leads to: a link to a device is refused, while a link to a
  // regular file is followed and rewritten.
  const std::string null_link = dir.file("null");
  ASSERT_EQ(::symlink("/dev/null", null_link.c_str()), 0);
  EXPECT_EQ(RewriteRegularFile(null_link, "x\n", 0600).message(),
            "write " + null_link + ": not a regular file");
  EXPECT_EQ(RewriteRegularFile(dir.path(), "x\n", 0600).message(),
            "open " + dir.path() + ": is a directory");
}

// A slash found at position 0 is the special case: cutting before it would leave an empty string,
// so "/config.yaml" must give "/".
TEST(DirName, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"config.yaml", "."}, {"/config.yaml", "/"}, {"a/b/c", "a/b"}, {"/h/.oxlen/c", "/h/.oxlen"}};
  for (const auto& [in, want] : cases) EXPECT_EQ(DirName(in), want) << in;
}

TEST(ReadFile, WholeOrUpToTheLimit) {
  TempDir dir;
  testing_support::WriteFile(dir.file("f"), std::string(200000, 'x'));
  EXPECT_EQ(ReadFile(dir.file("f"))->size(), 200000u);
  EXPECT_EQ(ReadFile(dir.file("f"), nullptr, 70000)->size(), 70000u);
  // /dev/zero has no end, so this call can return only because the limit stops the reading.
  EXPECT_EQ(ReadFile("/dev/zero", nullptr, 100)->size(), 100u);

  // Starts at 0, so the ENOENT checked below must have been stored by the call.
  int err_no = 0;
  auto missing = ReadFile(dir.file("none"), &err_no);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(err_no, ENOENT);
  EXPECT_EQ(missing.error().message(), "open " + dir.file("none") + ": no such file or directory");
}

}  // namespace
}  // namespace base
