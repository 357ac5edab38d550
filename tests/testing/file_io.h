// Whole files read and written in one call.
#pragma once

#include <string>

namespace testing_support {

// Reads a whole file; empty when missing.
std::string ReadFile(const std::string& path);
// Writes |data| to |path| (creating or truncating).
void WriteFile(const std::string& path, const std::string& data);

}  // namespace testing_support
