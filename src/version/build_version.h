// The build's version text, stamped at build time.
#pragma once

#include <string_view>

namespace version {

// The program's version ("v0.2.0" for this build).
extern const std::string_view Version;

// True for development builds: an empty version, "dev", or one that begins with "dev-".
bool IsDev(std::string_view v = Version);

// Operating system and architecture words of this build ("linux", "amd64").
inline constexpr std::string_view kOS = "linux";
inline constexpr std::string_view kArch = "amd64";

}  // namespace version
