// The build's version text, stamped at build time.
#pragma once

#include <string_view>

namespace version {

// The program's version ("v0.2.0" for this build).
extern const std::string_view Version;

// True for development builds: an empty version, "dev", or one that begins with "dev-".
bool IsDev(std::string_view v = Version);

// Operating system and architecture words of the build's target, as release manifests write
// them ("linux", "amd64" or "arm64").
inline constexpr std::string_view kOS = "linux";
#if defined(__x86_64__)
inline constexpr std::string_view kArch = "amd64";
#elif defined(__aarch64__)
inline constexpr std::string_view kArch = "arm64";
#else
#error "no release platform word for this processor: add it beside amd64 and arm64"
#endif

}  // namespace version
