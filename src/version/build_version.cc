/*
 * Defines the version text, "dev" unless the build sets one, and recognises development versions.
 */
#include "version/build_version.h"

#ifndef OXLEN_VERSION
#define OXLEN_VERSION "dev"
#endif

namespace version {

const std::string_view Version = OXLEN_VERSION;

bool IsDev(std::string_view v) { return v.empty() || v == "dev" || v.substr(0, 4) == "dev-"; }

}  // namespace version
