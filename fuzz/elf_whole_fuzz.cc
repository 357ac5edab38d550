// Fuzz target: any bytes taken for a downloaded program are judged without a crash, a read past
// what was given or a failed read, and the judgement only improves as more bytes arrive: a file
// whole after its first half is whole after all of it.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cmd/upgrade_elf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("elf_whole_fuzz", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, 0) != 0) std::abort();
  for (size_t done = 0; done < size;) {
    const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  auto all = cmd::ELFWholeProblem(fd, size, "memfd");
  auto half = cmd::ELFWholeProblem(fd, size / 2, "half");
  if (!all.ok() || !half.ok()) std::abort();
  if (half->empty() && !all->empty()) std::abort();
  return 0;
}
