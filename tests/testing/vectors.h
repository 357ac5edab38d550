// Test helpers: the reference vector files and small fixtures shared by the unit tests.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// Every line of tests/vectors/|file| parsed as JSON. Fields named "<key>_b64" are decoded and
// stored under "<key>" as a JSON string holding the raw bytes.
std::vector<nlohmann::json> LoadVectors(const std::string& file);

// A fresh empty directory under the system temp dir, removed by the destructor.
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

// Sets (or, with nullopt, unsets) an environment variable for one scope, then restores it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Reads a whole file; empty when missing.
std::string ReadFile(const std::string& path);
// Writes |data| to |path| (creating or truncating).
void WriteFile(const std::string& path, const std::string& data);

// Runs |command| with /bin/sh and returns what it wrote to standard output (standard error is
// left alone; redirect it in |command|). |status|, when not null, gets the exit status, or -1 when
// the shell could not be run.
std::string ShellOutput(const std::string& command, int* status = nullptr);

// |path| in single quotes for a /bin/sh command line.
std::string ShellQuote(const std::string& path);

}  // namespace testing_support
