// ELF files built byte by byte, for the checks that read a downloaded program's headers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// One entry of a program or section header table: its type and the file range it describes;
// |info| is a section's sh_info (where section 0 keeps a large segment count).
struct ELFEntry {
  uint32_t type = 0;
  uint64_t offset = 0, size = 0;
  uint32_t info = 0;
};

// The header fields and tables of an ELF file. The tables are written where the header places
// them; bytes elsewhere are |fill|.
struct ELFLayout {
  bool is64 = true;
  bool big_endian = false;
  uint16_t type = 3;     // ET_DYN
  uint16_t machine = 0;  // e_machine
  uint64_t phoff = 0, shoff = 0;
  uint16_t phentsize = 0, shentsize = 0;  // 0: the class's own entry size
  std::optional<uint16_t> phnum, shnum;   // none: the number of entries below
  std::vector<ELFEntry> segments, sections;
  uint64_t size = 0;  // of the file; table entries past it are left out
  char fill = 'p';
};

// The bytes of the file |l| describes.
std::string BuildELF(const ELFLayout& l);

// A small whole program of |machine|: a header, two segments (one loaded from the start of the
// file, one stack marker without bytes), and four sections (the null one, code, a zero-filled
// one with no bytes in the file, names), the section header table last, as linkers place it.
ELFLayout TypicalELF(bool is64, bool big_endian, uint16_t machine);

// The e_machine of the running test program: the build target's machine.
uint16_t SelfMachine();

}  // namespace testing_support
