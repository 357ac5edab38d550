// Reading a downloaded program's ELF headers: is every byte they describe there?
#include "cmd/upgrade_elf.h"

#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <limits>

#include "base/utf8.h"
#include "testing/elf_image.h"
#include "testing/file_io.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::BuildELF;
using testing_support::ELFLayout;
using testing_support::TypicalELF;

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

// Runs the check on |bytes| written to a file, as if only its first |size| bytes had arrived.
class ELFFile {
 public:
  explicit ELFFile(const std::string& bytes) : path_(dir_.file("release")) {
    testing_support::WriteFile(path_, bytes);
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  }
  ~ELFFile() { ::close(fd_); }
  // The file keeps all its bytes and only the size passed in is smaller, so one file serves every
  // cut. A failed read gets a prefix that none of the expected verdicts has.
  std::string Problem(uint64_t size) const {
    auto p = cmd::ELFWholeProblem(fd_, size, path_);
    return p.ok() ? *p : "error: " + p.error().message();
  }

 private:
  // Declared before path_, whose initializer calls dir_.file(). The directory also outlives the
  // destructor's body, which closes fd_.
  testing_support::TempDir dir_;
  std::string path_;
  int fd_ = -1;
};

std::string Described(uint64_t need, uint64_t got) {
  return "its ELF headers describe " + std::to_string(need) + " bytes, got " + std::to_string(got);
}

TEST(ELFWholeProblem, EveryCutOfAWholeProgramIsRefused) {
  for (bool is64 : {true, false}) {
    for (bool big : {false, true}) {
      const ELFLayout l = TypicalELF(is64, big, EM_X86_64);
      const ELFFile f(BuildELF(l));
      const uint64_t header = is64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
      SCOPED_TRACE(std::string(is64 ? "64" : "32") + (big ? " big" : " little"));
      EXPECT_EQ(f.Problem(l.size), "");
      for (uint64_t cut = 0; cut < l.size; ++cut) {
        // Up to 5 bytes, the byte-order mark at index EI_DATA (5) is missing. From 6 bytes the
        // class is known, so the checker asks for its header, 64 or 52 bytes. After that the
        // answer is the full size even when a table is cut off, because a table's end is worked
        // out from header fields without reading its entries.
        const std::string want = cut <= EI_DATA ? "its ELF header cannot be read"
                                 : cut < header ? Described(header, cut)
                                                : Described(l.size, cut);
        ASSERT_EQ(f.Problem(cut), want) << cut;
      }
    }
  }
}

TEST(ELFWholeProblem, WhatTheHeadersDescribe) {
  struct Row {
    std::string name;
    bool is64, big;
    std::function<void(ELFLayout&)> change;
    std::string want;  // "@" + n: its ELF headers describe n bytes
  };
  // Rows are compared with this size although they are built for EM_X86_64 and one is big-endian,
  // so neither machine nor byte order may alter the layout's size.
  const uint64_t size64 = TypicalELF(true, false, 0).size;
  const auto at = [](uint64_t n) { return "@" + std::to_string(n); };
  const std::vector<Row> rows = {
      {"typical", true, false, [](ELFLayout&) {}, ""},
      {"a segment past the end", true, false,
       [](ELFLayout& l) { l.segments[0].size = l.size + 10; }, at(size64 + 10)},
      {"a segment past the end, big-endian", true, true,
       [](ELFLayout& l) { l.segments[0].size = l.size + 10; }, at(size64 + 10)},
      {"a segment past the end, 32-bit", false, false,
       [](ELFLayout& l) { l.segments[0].offset = 0x100000; }, at(0x103000)},
      {"a section past the end", true, false, [](ELFLayout& l) { l.sections[1].size = 0x10000; },
       at(0x11000)},
      {"a section past the end, 32-bit big-endian", false, true,
       [](ELFLayout& l) { l.sections[3].offset = 0x7000; }, at(0x7040)},
      {"zero-filled and null entries hold no bytes", true, false,
       [](ELFLayout& l) {
         // An offset and size of 2^40 would dominate the result if these entries counted, so the
         // empty answer shows they are skipped by type.
         l.sections[2] = {SHT_NOBITS, 1ull << 40, 1ull << 40};
         l.sections[0] = {SHT_NULL, 1ull << 40, 1ull << 40};
         l.segments[1] = {PT_NULL, 1ull << 40, 1ull << 40};
       },
       ""},
      {"a segment ending past 2^64", true, false,
       [](ELFLayout& l) {
         // Only 1 can be added to kMax - 1, so a length of 4 is reported as overflow instead of
         // wrapping to a small end.
         l.segments[1] = {PT_NOTE, kMax - 1, 4};
       },
       "its ELF headers describe bytes past 2^64"},
      {"a table ending past 2^64", true, false, [](ELFLayout& l) { l.phoff = kMax - 60; },
       "its ELF headers describe bytes past 2^64"},
      {"a table past the end", true, false, [](ELFLayout& l) { l.phoff = l.size - 10; },
       at(size64 - 10 + 2 * sizeof(Elf64_Phdr))},
      {"program header entries too short", true, false, [](ELFLayout& l) { l.phentsize = 8; },
       "its program header entries are 8 bytes, fewer than 56"},
      {"program header entries too short, 32-bit", false, false,
       [](ELFLayout& l) { l.phentsize = 31; },
       "its program header entries are 31 bytes, fewer than 32"},
      {"section header entries too short", true, false, [](ELFLayout& l) { l.shentsize = 16; },
       "its section header entries are 16 bytes, fewer than 64"},
      {"longer entries than the class's", true, false,
       [](ELFLayout& l) {
         // The walk steps by the header's entry sizes, 100 and 80, but reads only the class's 56
         // and 64 bytes of each entry. The section table now ends at 12288 + 4 * 80 = 12608.
         l.phentsize = 100;
         l.shentsize = 80;
         l.shoff = 0x3000;
         l.size = 0x3000 + 4 * 80;
       },
       ""},
      {"no section header table", true, false,
       [](ELFLayout& l) {
         l.shoff = 0;
         l.shnum = 7;  // means nothing without a table
         l.sections.clear();
         l.size = 0x3000;
       },
       ""},
      {"the section count kept in section 0", true, false,
       [](ELFLayout& l) {
         l.shnum = 0;
         // With shnum 0 the checker takes the count from section 0's size. Only a count of 4 leads
         // it to section 3, whose 0x40 bytes now begin at the end of the file; the fallback count
         // of 1 would miss them.
         l.sections[0].size = 4;
         l.sections[3].offset = l.size;
       },
       at(size64 + 0x40)},
      {"the segment count kept in section 0", true, false,
       [](ELFLayout& l) {
         l.phnum = PN_XNUM;
         // PN_XNUM sends the checker to section 0's info for the count. Both segments are then
         // walked, and the second ends at 0x2000 + 0x5000 = 0x7000.
         l.sections[0].info = 2;
         l.segments[1] = {PT_NOTE, 0x2000, 0x5000};
       },
       at(0x7000)},
      {"a section count in section 0 past 2^64 bytes", true, false,
       [](ELFLayout& l) {
         l.shnum = 0;
         // That many entries of 64 bytes come to about 8 times 2^64, which the checker detects by
         // dividing before it multiplies.
         l.sections[0].size = kMax / 8;
       },
       "its ELF headers describe bytes past 2^64"},
      {"section 0 past the end", true, false,
       [](ELFLayout& l) {
         l.shnum = 0;
         // Section 0 lies past the end, so its size is not read and the count falls back to 1: the
         // table ends at size + 1 + 64.
         l.shoff = l.size + 1;
       },
       at(size64 + 1 + sizeof(Elf64_Shdr))},
  };
  for (const Row& row : rows) {
    ELFLayout l = TypicalELF(row.is64, row.big, EM_X86_64);
    row.change(l);
    const uint64_t size = l.size;
    const ELFFile f(BuildELF(l));
    const std::string want =
        row.want.starts_with("@") ? Described(std::stoull(row.want.substr(1)), size) : row.want;
    EXPECT_EQ(f.Problem(size), want) << row.name;
  }
}

TEST(ELFWholeProblem, NotELF) {
  // The magic is split into two literals because E is a hexadecimal digit and would extend the
  // \x7f escape. The last two inputs have the right magic but an unknown class (3) and an unknown
  // byte order (3).
  for (const std::string bytes : {"",
                                  "\x7f"
                                  "EL",
                                  "#!/bin/sh\n",
                                  "\x7f"
                                  "ELF\x03\x01\x01",
                                  "\x7f"
                                  "ELF\x02\x03\x01"}) {
    // The padding makes each input longer than a header, so the refusal comes from the
    // identification bytes and not from the length.
    EXPECT_EQ(ELFFile(bytes + std::string(100, '\0')).Problem(bytes.size() + 100),
              "its ELF header cannot be read")
        << base::GoQuote(bytes);
  }
}

TEST(ELFWholeProblem, TheRunningProgramIsWholeAndItsCutsAreNot) {
  const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct stat st;
  ASSERT_EQ(::fstat(fd, &st), 0);
  const auto size = static_cast<uint64_t>(st.st_size);
  auto whole = cmd::ELFWholeProblem(fd, size, "self");
  ASSERT_TRUE(whole.ok()) << whole.error().message();
  EXPECT_EQ(*whole, "");
  // A linker writes the section header table last, so every cut misses part of it.
  for (uint64_t cut : {size / 2, uint64_t{4096}, size - 1}) {
    auto p = cmd::ELFWholeProblem(fd, cut, "self");
    ASSERT_TRUE(p.ok()) << p.error().message();
    EXPECT_EQ(*p, Described(size, cut));
  }
  ::close(fd);
}

TEST(ELFWholeProblem, AFailedReadIsAnError) {
  testing_support::TempDir dir;
  const std::string path = dir.file("release");
  testing_support::WriteFile(path, BuildELF(TypicalELF(true, false, EM_X86_64)));
  // Write-only, so pread fails with EBADF even for root, whom file permissions would not stop.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  auto p = cmd::ELFWholeProblem(fd, 100, path);
  ::close(fd);
  ASSERT_FALSE(p.ok());
  EXPECT_EQ(p.error().message(), "read " + path + ": bad file descriptor");
}

}  // namespace
