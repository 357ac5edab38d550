/*
 * Runs the data file code against a real temporary directory: a store is saved and read back into
 * a second one, then absent and malformed files are loaded and a save that cannot work is flushed.
 * A base::Error tests true when it holds a failure, so EXPECT_FALSE on a load or flush means
 * success.
 */
#include "devconsole/data_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "testing/file_io.h"
#include "testing/temp_dir.h"

namespace devconsole {
namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

TEST(DataFileTest, SaverWritesWhatLoadReads) {
  TempDir dir;
  std::string path = dir.file("state.json");
  Store store{StoreOptions()};
  {
    DataSaver saver(path, store);
    store.SetChangeHook([&] { saver.Schedule(); });
    Json spec = {{"image", "nginx:1"}, {"namespace", "team"}};
    for (int i = 0; i < 50; i++) {
      ASSERT_TRUE(
          store.CreateDomain("dev", Json{{"name", "d" + std::to_string(i)}, {"spec", spec}}).ok());
    }
    EXPECT_FALSE(saver.Flush());
    // The store outlives the saver, so the hook that refers to it must be gone before this scope
    // ends.
    store.SetChangeHook(nullptr);
  }
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::vector<std::string> names;  // no temporary file left behind
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"state.json"});

  Store loaded{StoreOptions()};
  ASSERT_FALSE(LoadDataFile(path, loaded));
  EXPECT_EQ(loaded.ListDomains("dev").size(), 50u);
  EXPECT_EQ(loaded.ListDomains("dev"), store.ListDomains("dev"));
}

TEST(DataFileTest, MissingFileIsAnEmptyStartAndBadFilesFail) {
  TempDir dir;
  Store store{StoreOptions()};
  EXPECT_FALSE(LoadDataFile(dir.file("absent.json"), store));
  WriteFile(dir.file("bad.json"), "{\"users\": [");
  base::Error err = LoadDataFile(dir.file("bad.json"), store);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message().rfind("parse data file " + dir.file("bad.json") + ": ", 0), 0u)
      << err.message();
  // This text is valid JSON, so the failure has to come from reading its contents, not from the
  // parser.
  WriteFile(dir.file("shape.json"), "{\"users\": {}, \"tokens\": [], \"domains\": [{\"id\": 1}]}");
  EXPECT_TRUE(LoadDataFile(dir.file("shape.json"), store));
}

TEST(DataFileTest, FlushReportsAFailedSave) {
  TempDir dir;
  Store store{StoreOptions()};
  // The parent directory does not exist, so the save already fails when it creates its temporary
  // file.
  DataSaver saver(dir.file("no-such-dir/state.json"), store);
  saver.Schedule();
  base::Error err = saver.Flush();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message().rfind("create temp file: ", 0), 0u) << err.message();
}

}  // namespace
}  // namespace devconsole
