// What a downloaded release must show before it replaces the executable when no published
// digest vouches for it.
#pragma once

#include <string_view>

#include "base/error.h"
#include "client/records.h"
#include "cmd/upgrade_download.h"

namespace cmd {

// True when |head|, the first bytes of a file, begins a program this machine can run in this
// program's place: an ELF executable (fixed-address or position-independent) of the class, byte
// order and machine this program was built for (x86-64 or AArch64), or a script ("#!").
bool looksExecutable(std::string_view head);

// For an asset without a digest: a declared non-zero size must equal the bytes that arrived
// ("size mismatch: server says <n> bytes, got <m> (refusing to install)"), the file must look
// executable ("the download is not a linux/amd64 executable (refusing to install)"), and an ELF
// file must be whole, since a transfer that announced no length ends cleanly wherever the
// connection closed ("the download is not whole: its ELF headers describe <n> bytes, got <m>
// (refusing to install)"; see ELFWholeProblem). A script is whole when its transfer ended
// cleanly. Reads the written file through file.file.fd(), a block at a time.
base::Error checkUnverifiedRelease(const client::ReleaseAsset& asset, const DownloadedFile& file);

}  // namespace cmd
