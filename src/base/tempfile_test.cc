#include "base/tempfile.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>

#include "testing/vectors.h"

namespace base {
namespace {

using testing_support::TempDir;

size_t EntryCount(const std::string& dir) {
  size_t n = 0;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    n += name != "." && name != "..";
  }
  closedir(d);
  return n;
}

TEST(CreateTempFile, UniqueOwnerOnlyNamesFromThePattern) {
  TempDir dir;
  std::set<std::string> names;
  for (int i = 0; i < 50; ++i) {
    auto t = CreateTempFile(dir.path(), ".config.*.tmp");
    ASSERT_TRUE(t.ok()) << t.error().message();
    std::string name = t->path.substr(dir.path().size() + 1);
    EXPECT_TRUE(name.starts_with(".config.") && name.ends_with(".tmp")) << name;
    EXPECT_GT(name.size(), std::string(".config..tmp").size());
    names.insert(name);
    struct stat st;
    ASSERT_EQ(fstat(t->fd, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    close(t->fd);
  }
  EXPECT_EQ(names.size(), 50u);

  auto missing = CreateTempFile(dir.file("none"), "x*");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().message().starts_with("open " + dir.file("none") + "/x"));
}

TEST(ReplaceFile, ReplacesWholeWithTheModeAndLeavesNoTempFile) {
  TempDir dir;
  const std::string path = dir.file("target");
  testing_support::WriteFile(path, "old contents that are longer");
  ASSERT_FALSE(ReplaceFile(path, "new", ".t.*.tmp", 0640));
  EXPECT_EQ(testing_support::ReadFile(path), "new");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(EntryCount(dir.path()), 1u);

  Error err = ReplaceFile(dir.file("no/such/dir/f"), "x", ".t.*.tmp", 0600);
  EXPECT_TRUE(err.message().starts_with("create temp file: open " + dir.file("no/such/dir/.t.")))
      << err.message();
}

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
  EXPECT_EQ(ReadFile("/dev/zero", nullptr, 100)->size(), 100u);

  int err_no = 0;
  auto missing = ReadFile(dir.file("none"), &err_no);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(err_no, ENOENT);
  EXPECT_EQ(missing.error().message(), "open " + dir.file("none") + ": no such file or directory");
}

}  // namespace
}  // namespace base
