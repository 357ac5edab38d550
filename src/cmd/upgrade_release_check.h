// What a downloaded release must show before it replaces the executable when no published
// digest vouches for it.
#pragma once

#include <string_view>

#include "base/error.h"
#include "client/records.h"
#include "cmd/upgrade_download.h"

namespace cmd {

// True when |head|, the first bytes of a file, begins a program this machine can run in this
// program's place: a 64-bit little-endian ELF executable for x86-64 (fixed-address or
// position-independent), or a script ("#!").
bool looksExecutable(std::string_view head);

// For an asset without a digest: a declared non-zero size must equal the bytes that arrived
// ("size mismatch: server says <n> bytes, got <m> (refusing to install)"), and the file must look
// executable ("the download is not a linux/amd64 executable (refusing to install)").
base::Error checkUnverifiedRelease(const client::ReleaseAsset& asset, const DownloadedFile& file);

}  // namespace cmd
