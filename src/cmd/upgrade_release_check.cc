#include "cmd/upgrade_release_check.h"

#include <cstdint>
#include <string>

#include "version/build_version.h"

namespace cmd {
namespace {

// ELF identification and header fields (System V ABI).
constexpr std::string_view kELFMagic =
    "\x7f"
    "ELF";
constexpr unsigned char kClass64 = 2, kLittleEndian = 1, kVersionCurrent = 1;
constexpr uint16_t kTypeExec = 2, kTypeShared = 3, kMachineX86_64 = 62;

uint16_t le16(std::string_view s, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) |
                               static_cast<unsigned char>(s[at + 1]) << 8);
}

}  // namespace

bool looksExecutable(std::string_view head) {
  if (head.starts_with("#!")) return true;
  if (head.size() < 20 || !head.starts_with(kELFMagic)) return false;
  const uint16_t type = le16(head, 16);
  return static_cast<unsigned char>(head[4]) == kClass64 &&
         static_cast<unsigned char>(head[5]) == kLittleEndian &&
         static_cast<unsigned char>(head[6]) == kVersionCurrent &&
         (type == kTypeExec || type == kTypeShared) && le16(head, 18) == kMachineX86_64;
}

base::Error checkUnverifiedRelease(const client::ReleaseAsset& asset, const DownloadedFile& file) {
  if (asset.Size != 0 && asset.Size != file.size) {
    return base::errorf("size mismatch: server says " + std::to_string(asset.Size) +
                        " bytes, got " + std::to_string(file.size) + " (refusing to install)");
  }
  if (!looksExecutable(file.head)) {
    return base::errorf("the download is not a " + std::string(version::kOS) + "/" +
                        std::string(version::kArch) + " executable (refusing to install)");
  }
  return base::Error();
}

}  // namespace cmd
