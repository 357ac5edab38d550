#include "cmd/upgrade_elf.h"

#include <elf.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <limits>

#include "base/io.h"

namespace cmd {
namespace {

// Where a field lies in a header or table entry.
struct Field {
  size_t at, width;
};

// The layout of one ELF class: its header and the table entry fields the checks read.
struct Shape {
  size_t ehdr;
  Field type, machine, phoff, phentsize, phnum, shoff, shentsize, shnum;
  size_t phdr;
  Field p_type, p_offset, p_filesz;
  size_t shdr;
  Field sh_type, sh_offset, sh_size, sh_info;
};

#define OXLEN_ELF_FIELD(type, member) \
  Field { offsetof(type, member), sizeof(type::member) }

template <typename Ehdr, typename Phdr, typename Shdr>
constexpr Shape MakeShape() {
  Shape s{};
  s.ehdr = sizeof(Ehdr);
  s.type = OXLEN_ELF_FIELD(Ehdr, e_type);
  s.machine = OXLEN_ELF_FIELD(Ehdr, e_machine);
  s.phoff = OXLEN_ELF_FIELD(Ehdr, e_phoff);
  s.phentsize = OXLEN_ELF_FIELD(Ehdr, e_phentsize);
  s.phnum = OXLEN_ELF_FIELD(Ehdr, e_phnum);
  s.shoff = OXLEN_ELF_FIELD(Ehdr, e_shoff);
  s.shentsize = OXLEN_ELF_FIELD(Ehdr, e_shentsize);
  s.shnum = OXLEN_ELF_FIELD(Ehdr, e_shnum);
  s.phdr = sizeof(Phdr);
  s.p_type = OXLEN_ELF_FIELD(Phdr, p_type);
  s.p_offset = OXLEN_ELF_FIELD(Phdr, p_offset);
  s.p_filesz = OXLEN_ELF_FIELD(Phdr, p_filesz);
  s.shdr = sizeof(Shdr);
  s.sh_type = OXLEN_ELF_FIELD(Shdr, sh_type);
  s.sh_offset = OXLEN_ELF_FIELD(Shdr, sh_offset);
  s.sh_size = OXLEN_ELF_FIELD(Shdr, sh_size);
  s.sh_info = OXLEN_ELF_FIELD(Shdr, sh_info);
  return s;
}

#undef OXLEN_ELF_FIELD

constexpr Shape kShape32 = MakeShape<Elf32_Ehdr, Elf32_Phdr, Elf32_Shdr>();
constexpr Shape kShape64 = MakeShape<Elf64_Ehdr, Elf64_Phdr, Elf64_Shdr>();

// The layout named by the identification bytes at the start of |bytes|, or null when they are
// not ELF's or name no known class or byte order.
const Shape* ShapeOf(std::string_view bytes) {
  if (bytes.size() <= EI_DATA || bytes.substr(0, SELFMAG) != ELFMAG) return nullptr;
  const auto data = static_cast<unsigned char>(bytes[EI_DATA]);
  if (data != ELFDATA2LSB && data != ELFDATA2MSB) return nullptr;
  switch (static_cast<unsigned char>(bytes[EI_CLASS])) {
    case ELFCLASS32:
      return &kShape32;
    case ELFCLASS64:
      return &kShape64;
    default:
      return nullptr;
  }
}

// The unsigned field |f| of |entry|, which holds it whole.
uint64_t Get(std::string_view entry, Field f, bool big_endian) {
  uint64_t v = 0;
  for (size_t i = 0; i < f.width; ++i) {
    const size_t at = f.at + (big_endian ? i : f.width - 1 - i);  // most significant first
    v = v << 8 | static_cast<unsigned char>(entry[at]);
  }
  return v;
}

// Serves small ranges of a file from one block read at a time, so that walking a table costs one
// pread per block rather than one per entry, and memory stays one block whatever the file holds.
class BlockReader {
 public:
  BlockReader(int fd, uint64_t size, std::string_view name) : fd_(fd), size_(size), name_(name) {}

  // The |n| bytes at |off|, which the caller has checked lie within the file.
  base::Result<std::string_view> At(uint64_t off, size_t n) {
    if (off < start_ || off - start_ + n > block_.size()) {
      if (base::Error e = Fill(off, std::max<uint64_t>(n, std::min(kBlock, size_ - off)))) return e;
    }
    return std::string_view(block_).substr(off - start_, n);
  }

 private:
  static constexpr uint64_t kBlock = 16 * 1024;

  base::Error Fill(uint64_t off, uint64_t n) {
    block_.resize(n);
    start_ = off;
    for (size_t got = 0; got < n;) {
      const ssize_t r = ::pread(fd_, block_.data() + got, n - got, static_cast<off_t>(off + got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        block_.clear();
        // The file was measured before: running out early means someone shortened it.
        return base::PathError("read", name_, r < 0 ? errno : EIO);
      }
      got += static_cast<size_t>(r);
    }
    return base::Error();
  }

  int fd_;
  uint64_t size_;
  std::string_view name_;
  uint64_t start_ = 0;
  std::string block_;
};

// The farthest end of the byte ranges seen, or the fact that one of them ends past 2^64.
class Reach {
 public:
  void Add(uint64_t off, uint64_t len) {
    if (len > std::numeric_limits<uint64_t>::max() - off) {
      overflow_ = true;
    } else {
      end_ = std::max(end_, off + len);
    }
  }
  // |count| entries of |entsize| bytes at |off|.
  void AddTable(uint64_t off, uint64_t count, uint64_t entsize) {
    if (entsize != 0 && count > std::numeric_limits<uint64_t>::max() / entsize) {
      overflow_ = true;
    } else {
      Add(off, count * entsize);
    }
  }
  bool overflow() const { return overflow_; }
  uint64_t end() const { return end_; }

 private:
  uint64_t end_ = 0;
  bool overflow_ = false;
};

// A table of |count| entries of |entsize| bytes at |off|, and where each entry names the range it
// describes; |has_bytes| tells by an entry's type whether that range is in the file.
struct TableWalk {
  uint64_t off, count, entsize;
  size_t entry_size;  // the bytes read of each entry: the fields below lie within them
  Field type, offset, size;
  bool (*has_bytes)(uint64_t type);
};

bool SegmentHasBytes(uint64_t type) { return type != PT_NULL; }
bool SectionHasBytes(uint64_t type) { return type != SHT_NULL && type != SHT_NOBITS; }

// Adds the ranges of the entries of |t|, which lies within the file.
base::Error WalkTable(BlockReader& file, const TableWalk& t, bool big_endian, Reach& reach) {
  for (uint64_t i = 0; i < t.count; ++i) {
    auto entry = file.At(t.off + i * t.entsize, t.entry_size);
    if (!entry.ok()) return entry.error();
    if (!t.has_bytes(Get(*entry, t.type, big_endian))) continue;
    reach.Add(Get(*entry, t.offset, big_endian), Get(*entry, t.size, big_endian));
  }
  return base::Error();
}

}  // namespace

std::optional<ELFIdent> DecodeELFIdent(std::string_view head) {
  const Shape* s = ShapeOf(head);
  if (s == nullptr || head.size() < s->machine.at + s->machine.width) return std::nullopt;
  ELFIdent id;
  id.is64 = s == &kShape64;
  id.big_endian = static_cast<unsigned char>(head[EI_DATA]) == ELFDATA2MSB;
  id.version = static_cast<uint8_t>(head[EI_VERSION]);
  id.type = static_cast<uint16_t>(Get(head, s->type, id.big_endian));
  id.machine = static_cast<uint16_t>(Get(head, s->machine, id.big_endian));
  return id;
}

base::Result<std::string> ELFWholeProblem(int fd, uint64_t size, std::string_view name) {
  BlockReader file(fd, size, name);
  auto head = file.At(0, std::min<uint64_t>(size, sizeof(Elf64_Ehdr)));
  if (!head.ok()) return head.error();
  const Shape* s = ShapeOf(*head);
  if (s == nullptr) return std::string("its ELF header cannot be read");
  const auto described = [size](uint64_t end) {
    return "its ELF headers describe " + std::to_string(end) + " bytes, got " +
           std::to_string(size);
  };
  if (size < s->ehdr) return described(s->ehdr);
  const bool big = static_cast<unsigned char>((*head)[EI_DATA]) == ELFDATA2MSB;
  auto field = [&](Field f) { return Get(*head, f, big); };
  const uint64_t phoff = field(s->phoff), shoff = field(s->shoff);
  const uint64_t phentsize = field(s->phentsize), shentsize = field(s->shentsize);

  // With more sections (or segments) than the header can count, the count is in section 0.
  // Without a section header table (offset 0) the section count means nothing.
  uint64_t phnum = field(s->phnum), shnum = field(s->shnum);
  if (shoff != 0 && shentsize < s->shdr) {
    return "its section header entries are " + std::to_string(shentsize) + " bytes, fewer than " +
           std::to_string(s->shdr);
  }
  if (shoff != 0 && shoff <= size && shentsize <= size - shoff) {
    auto first = file.At(shoff, s->shdr);
    if (!first.ok()) return first.error();
    if (shnum == 0) shnum = Get(*first, s->sh_size, big);
    if (phnum == PN_XNUM) phnum = Get(*first, s->sh_info, big);
  }
  if (shoff == 0) shnum = 0;
  if (shoff != 0 && shnum == 0) shnum = 1;  // section 0 itself
  if (phnum != 0 && phentsize < s->phdr) {
    return "its program header entries are " + std::to_string(phentsize) + " bytes, fewer than " +
           std::to_string(s->phdr);
  }

  Reach reach;
  reach.Add(0, s->ehdr);
  const TableWalk tables[] = {
      {phoff, phnum, phentsize, s->phdr, s->p_type, s->p_offset, s->p_filesz, SegmentHasBytes},
      {shoff, shnum, shentsize, s->shdr, s->sh_type, s->sh_offset, s->sh_size, SectionHasBytes},
  };
  for (const TableWalk& t : tables) {
    if (t.count == 0) continue;
    Reach table;
    table.AddTable(t.off, t.count, t.entsize);
    reach.AddTable(t.off, t.count, t.entsize);
    // A table that runs past the end already makes the file short; its entries there are unread.
    if (table.overflow() || table.end() > size) continue;
    if (base::Error e = WalkTable(file, t, big, reach)) return e;
  }
  if (reach.overflow()) return std::string("its ELF headers describe bytes past 2^64");
  if (reach.end() > size) return described(reach.end());
  return std::string();
}

}  // namespace cmd
