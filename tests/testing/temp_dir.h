// A scratch directory for one test.
#pragma once

#include <string>

namespace testing_support {

// A fresh empty directory under the system temp dir, removed with all it holds by the
// destructor (even when a test took away its permissions).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace testing_support
