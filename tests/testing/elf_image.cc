/*
 * Turns a layout into the bytes of an ELF file: a buffer of the wanted size is filled, then the
 * ident, the header fields and the table entries are written over it by one template that serves
 * both classes. Writes go in that order, so a table placed over the header overwrites it. Fields
 * that would cross the end of the buffer are dropped, which lets a layout describe truncated or
 * inconsistent files. TypicalELF supplies a consistent layout to start from.
 */
#include "testing/elf_image.h"

#include <elf.h>

#include <algorithm>
#include <cstddef>
#include <fstream>

namespace testing_support {
namespace {

// Writes |v| as |width| bytes at |base| + |off| in the file's byte order, when that lies within
// |b| (a table placed anywhere, also past 2^64, is written where it meets the file).
class Putter {
 public:
  Putter(std::string& b, bool big) : b_(b), big_(big) {}
  void operator()(uint64_t base, uint64_t off, size_t width, uint64_t v) {
    // Compares with the room left after |base|, since base + off + width could wrap; the first
    // test keeps that subtraction from wrapping too. A field that fits only in part is left out
    // whole.
    if (base > b_.size() || off + width > b_.size() - base) return;
    for (size_t i = 0; i < width; ++i) {
      // For 0x1234 in two bytes, big-endian shifts by 8 then 0 and stores 12 34; little-endian
      // shifts by 0 then 8 and stores 34 12.
      const size_t shift = 8 * (big_ ? width - 1 - i : i);
      b_[base + off + i] = static_cast<char>((v >> shift) & 0xFF);
    }
  }

 private:
  std::string& b_;
  bool big_;
};

#define PUT(T, base, member, v) put((base), offsetof(T, member), sizeof(T::member), (v))

template <typename Ehdr, typename Phdr, typename Shdr>
std::string Build(const ELFLayout& l) {
  std::string b(l.size, l.fill);
  Putter put(b, l.big_endian);
  const char ident[EI_NIDENT] = {ELFMAG0,
                                 ELFMAG1,
                                 ELFMAG2,
                                 ELFMAG3,
                                 static_cast<char>(l.is64 ? ELFCLASS64 : ELFCLASS32),
                                 static_cast<char>(l.big_endian ? ELFDATA2MSB : ELFDATA2LSB),
                                 EV_CURRENT};
  // Both lengths are capped, so a file shorter than the ident gets only its first bytes and does
  // not grow.
  b.replace(0, std::min<size_t>(EI_NIDENT, b.size()), ident, std::min<size_t>(EI_NIDENT, b.size()));
  const uint64_t phentsize = l.phentsize != 0 ? l.phentsize : sizeof(Phdr);
  const uint64_t shentsize = l.shentsize != 0 ? l.shentsize : sizeof(Shdr);
  PUT(Ehdr, 0, e_type, l.type);
  PUT(Ehdr, 0, e_machine, l.machine);
  PUT(Ehdr, 0, e_version, EV_CURRENT);
  PUT(Ehdr, 0, e_phoff, l.phoff);
  PUT(Ehdr, 0, e_shoff, l.shoff);
  PUT(Ehdr, 0, e_ehsize, sizeof(Ehdr));
  PUT(Ehdr, 0, e_phentsize, phentsize);
  // A given count changes only this field; the loop below still runs over the whole list.
  PUT(Ehdr, 0, e_phnum, l.phnum.value_or(static_cast<uint16_t>(l.segments.size())));
  PUT(Ehdr, 0, e_shentsize, shentsize);
  PUT(Ehdr, 0, e_shnum, l.shnum.value_or(static_cast<uint16_t>(l.sections.size())));
  uint64_t at;  // an entry's place, unless it lies past 2^64
  for (size_t i = 0; i < l.segments.size(); ++i) {
    // A wrapped sum could put the entry near the start of the file, over the header.
    if (__builtin_add_overflow(l.phoff, i * phentsize, &at)) continue;
    const ELFEntry& e = l.segments[i];
    PUT(Phdr, at, p_type, e.type);
    PUT(Phdr, at, p_offset, e.offset);
    PUT(Phdr, at, p_filesz, e.size);
    PUT(Phdr, at, p_memsz, e.size);
  }
  for (size_t i = 0; i < l.sections.size(); ++i) {
    if (__builtin_add_overflow(l.shoff, i * shentsize, &at)) continue;
    const ELFEntry& e = l.sections[i];
    PUT(Shdr, at, sh_type, e.type);
    PUT(Shdr, at, sh_offset, e.offset);
    PUT(Shdr, at, sh_size, e.size);
    PUT(Shdr, at, sh_info, e.info);
  }
  return b;
}

#undef PUT

}  // namespace

std::string BuildELF(const ELFLayout& l) {
  return l.is64 ? Build<Elf64_Ehdr, Elf64_Phdr, Elf64_Shdr>(l)
                : Build<Elf32_Ehdr, Elf32_Phdr, Elf32_Shdr>(l);
}

ELFLayout TypicalELF(bool is64, bool big_endian, uint16_t machine) {
  ELFLayout l;
  l.is64 = is64;
  l.big_endian = big_endian;
  l.machine = machine;
  const uint64_t ehdr = is64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
  const uint64_t shdr = is64 ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
  l.phoff = ehdr;
  l.segments = {{PT_LOAD, 0, 0x3000}, {PT_GNU_STACK, 0, 0}};
  l.sections = {{SHT_NULL, 0, 0},
                {SHT_PROGBITS, 0x1000, 0x2000},
                {SHT_NOBITS, 0x3000, 0x10000},
                {SHT_STRTAB, 0x3000, 0x40}};
  l.shoff = 0x3040;
  // Four 64-byte entries end the file at 0x3140, four 40-byte ones at 0x30E0.
  l.size = l.shoff + 4 * shdr;
  return l;
}

uint16_t SelfMachine() {
  Elf64_Ehdr h{};
  std::ifstream("/proc/self/exe", std::ios::binary).read(reinterpret_cast<char*>(&h), sizeof h);
  return h.e_machine;  // the same place in every class; the running program's own byte order
}

}  // namespace testing_support
