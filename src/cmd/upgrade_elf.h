// Reading a downloaded program's ELF headers: what it is built for, and whether every byte its
// headers describe arrived. A release whose transfer ended early without saying so (no length
// announced, the connection closed) must not replace a working program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace cmd {

// What the first bytes of an ELF file say it is built for.
struct ELFIdent {
  bool is64 = false;        // ELFCLASS64, else ELFCLASS32
  bool big_endian = false;  // ELFDATA2MSB, else ELFDATA2LSB
  uint8_t version = 0;      // EI_VERSION
  uint16_t type = 0;        // e_type: ET_EXEC, ET_DYN, ...
  uint16_t machine = 0;     // e_machine: EM_X86_64, EM_AARCH64, ...
};

// Decodes the identification, type and machine from the first 20 bytes of |head|, which every
// ELF class lays out alike. None when |head| is shorter, lacks the ELF magic, or names no known
// class or byte order.
std::optional<ELFIdent> DecodeELFIdent(std::string_view head);

// Why the |size|-byte ELF file open at |fd| (read with pread, never moved) is not whole, or ""
// when it is: whole means its header, its program and section header tables, and every segment
// and section with bytes in the file lie within |size|. Otherwise the text says what is wrong:
// "its ELF headers describe <n> bytes, got <size>" (the farthest end they name, a table past the
// end counting as a whole), "its ELF header cannot be read", "its program header entries are <n>
// bytes, fewer than <m>" (sections alike), "its ELF headers describe bytes past 2^64". Reads in
// blocks of a few KiB whatever the tables hold; fails only when a read fails ("read <name>:
// <reason>").
base::Result<std::string> ELFWholeProblem(int fd, uint64_t size, std::string_view name);

}  // namespace cmd
