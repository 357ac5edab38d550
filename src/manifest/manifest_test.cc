/*
 * Writes small manifests into a temporary directory, reads them back through ReadManifest and
 * compares the resulting spec as YAML text. Beyond the choice of spec and name, the cases pin the
 * exact error messages, the size limit on huge or endless input, and reading from a pipe.
 */
#include "manifest/manifest.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "testing/file_io.h"
#include "testing/temp_dir.h"
#include "yaml/yaml_writer.h"

namespace manifest {
namespace {

// Comparing as text checks a whole nested value at once. A true base::Error means failure, hence
// EXPECT_FALSE.
std::string YAMLOf(const base::Value& v) {
  base::StringWriter w;
  EXPECT_FALSE(yaml::WriteYAML(w, v));
  return w.str();
}

TEST(ReadManifest, PicksSpecAndName) {
  struct Case {
    std::string file, spec, name;
  };
  // Each case gives the file, the expected spec as YAML and the expected name. Keys are expected
  // in sorted order, not the file's: `{image: x, 2: two}` comes back with 2 first.
  const Case cases[] = {
      {"metadata: {name: web, namespace: x}\nspec: {image: a}\n", "image: a\n", "web"},
      {"image: a\nnamespace: b\n", "image: a\nnamespace: b\n", ""},
      // A `spec` key that is not a string-keyed mapping: the whole top level is the spec object.
      {"spec: [a]\nimage: x\n", "image: x\nspec:\n  - a\n", ""},
      {"metadata:\n  name: w\nspec:\n  image: x\n  2: two\n",
       "metadata:\n  name: w\nspec:\n  2: two\n  image: x\n", "w"},
      {"spec: ~\n", "spec: null\n", ""},
      {"spec: {}\n", "{}\n", ""},
      // Only a string name counts.
      {"metadata: {name: 42}\nspec: {a: 1}\n", "a: 1\n", ""},
      {"metadata: {name: \"\"}\nspec: {a: 1}\n", "a: 1\n", ""},
      {"metadata: [name]\nspec: {a: 1}\n", "a: 1\n", ""},
      {"metadata: {name: '42'}\nspec: {a: 1}\n---\nmetadata: {name: other}\n", "a: 1\n", "42"},
  };
  testing_support::TempDir dir;
  for (const auto& c : cases) {
    // Every case reuses one path, so each write has to replace the previous manifest entirely.
    testing_support::WriteFile(dir.file("m.yaml"), c.file);
    auto m = ReadManifest(dir.file("m.yaml"));
    ASSERT_TRUE(m.ok()) << c.file << m.error().message();
    EXPECT_TRUE(m->present);
    EXPECT_EQ(YAMLOf(m->spec), c.spec) << c.file;
    EXPECT_EQ(m->name, c.name) << c.file;
  }
}

// An empty manifest is a success with |present| false, which callers can tell apart from a failed
// read.
TEST(ReadManifest, EmptyFilesHaveNoSpec) {
  testing_support::TempDir dir;
  for (std::string text : {"", "# only\n", "---\n", "null\n", "~\n"}) {
    testing_support::WriteFile(dir.file("m.yaml"), text);
    auto m = ReadManifest(dir.file("m.yaml"));
    ASSERT_TRUE(m.ok()) << text;
    EXPECT_FALSE(m->present) << text;
    EXPECT_TRUE(m->spec.is_null());
    EXPECT_EQ(m->name, "");
  }
}

// The prefix tells which step failed: "read manifest" for the file itself, "parse manifest" for
// its content.
TEST(ReadManifest, ErrorsCarryTheirPrefix) {
  testing_support::TempDir dir;
  auto missing = ReadManifest(dir.file("none.yaml"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(),
            "read manifest: open " + dir.file("none.yaml") + ": no such file or directory");

  // A directory gets past open and fails only at the read, so the message names a different
  // operation than for the missing file.
  auto directory = ReadManifest(dir.path());
  ASSERT_FALSE(directory.ok());
  EXPECT_EQ(directory.error().message(), "read manifest: read " + dir.path() + ": is a directory");

  testing_support::WriteFile(dir.file("dup.yaml"), "image: a\nimage: b\n");
  auto dup = ReadManifest(dir.file("dup.yaml"));
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.error().message(), "parse manifest: line 2: duplicate key \"image\"");
}

// Both inputs exceed the limit of 16777216 bytes (16 MiB). The read stops one byte past it, which
// is just enough for the parser to refuse the text.
TEST(ReadManifest, HugeAndEndlessInputsFailQuickly) {
  testing_support::TempDir dir;
  // 100 MB of a valid-looking mapping: refused on its size, not parsed.
  std::string big;
  // The counter makes every key distinct, so a duplicate key cannot be what fails.
  for (int i = 0; big.size() < 100'000'000; ++i) big += "key" + std::to_string(i) + ": v\n";
  testing_support::WriteFile(dir.file("big.yaml"), big);
  auto m = ReadManifest(dir.file("big.yaml"));
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error().message(), "parse manifest: document too large: more than 16777216 bytes");
  // A device that never ends is read only up to the limit.
  m = ReadManifest("/dev/zero");
  // /dev/zero has no end, so without the bound on the read this call would not return.
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error().message(), "parse manifest: document too large: more than 16777216 bytes");
}

// --from-file <(generate-manifest) hands over a pipe: a FIFO is read like a file, up to the end
// its writer makes.
TEST(ReadManifest, AFifoIsReadToItsEnd) {
  testing_support::TempDir dir;
  const std::string fifo = dir.file("manifest");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO blocks until the other end is opened too, so the writer needs its own thread
  // while ReadManifest reads on this one. The reader sees the end of the input once the writer
  // closes its descriptor.
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    const std::string text = "metadata:\n  name: piped\nspec:\n  image: nginx\n";
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
  });
  auto m = ReadManifest(fifo);
  // Joined before the first ASSERT: a failed one returns from the test, and destroying a thread
  // that is still joinable terminates the process.
  writer.join();
  ASSERT_TRUE(m.ok()) << m.error().message();
  EXPECT_EQ(m->name, "piped");
  EXPECT_EQ(YAMLOf(m->spec), "image: nginx\n");
}

}  // namespace
}  // namespace manifest
