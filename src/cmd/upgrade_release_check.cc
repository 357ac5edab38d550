/*
 * Judges a download by its cheapest evidence first: the byte count, then the first bytes, then the
 * file on disk read through its descriptor. The first test that fails decides the message, so a
 * short download of declared size is reported as a size mismatch before its headers are looked at.
 */
#include "cmd/upgrade_release_check.h"

#include <elf.h>

#include <cstdint>
#include <string>

#include "cmd/upgrade_elf.h"
#include "version/build_version.h"

namespace cmd {
namespace {

// The ELF machine of the build target: a release for it runs where this program runs.
#if defined(__x86_64__)
constexpr uint16_t kBuildMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kBuildMachine = EM_AARCH64;
#else
#error "no ELF machine known for this build target: add it beside x86-64 and AArch64"
#endif
constexpr bool kBuild64 = sizeof(void*) == 8;
constexpr bool kBuildBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

}  // namespace

bool looksExecutable(std::string_view head) {
  if (head.starts_with("#!")) return true;
  // When the head does not decode, id is empty and the && chain stops before it is dereferenced.
  const auto id = DecodeELFIdent(head);
  return id && id->is64 == kBuild64 && id->big_endian == kBuildBigEndian &&
         id->version == EV_CURRENT && (id->type == ET_EXEC || id->type == ET_DYN) &&
         id->machine == kBuildMachine;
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
  // A script has no headers that state its length, so the ELF check below cannot apply.
  if (file.head.starts_with("#!")) return base::Error();
  auto problem =
      ELFWholeProblem(file.file.fd(), static_cast<uint64_t>(file.size), file.file.path());
  // A check that could not run passes its own error on; one that ran and found a fault returns
  // non-empty text.
  if (!problem.ok()) return problem.error();
  if (!problem->empty()) {
    return base::errorf("the download is not whole: " + *problem + " (refusing to install)");
  }
  return base::Error();
}

}  // namespace cmd
