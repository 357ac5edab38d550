#include "json/json_decode.h"

#include <charconv>
#include <cstring>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "base/utf8.h"

namespace json {
namespace {

base::Error Syntax(int c, std::string_view where) {
  // A byte outside strings is shown as the rune of the same value, like the rest of the texts.
  std::string msg = "invalid character ";
  msg += base::GoQuoteRune(static_cast<uint32_t>(c));
  msg += ' ';
  msg += where;
  return base::errorf(std::move(msg));
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::string_view JSONKindName(JSONKind kind) {
  switch (kind) {
    case JSONKind::kNull:
      return "null";
    case JSONKind::kBool:
      return "bool";
    case JSONKind::kNumber:
      return "number";
    case JSONKind::kString:
      return "string";
    case JSONKind::kArray:
      return "array";
    case JSONKind::kObject:
      return "object";
  }
  return "value";
}

JSONDecoder::JSONDecoder(base::Reader& in, JSONLimits limits)
    : in_(in), limits_(limits), buf_(new char[kChunkSize]) {}

// Makes |n| bytes (n <= 12) available at pos_ unless the input ends first; returns how many are.
size_t JSONDecoder::Ensure(size_t n) {
  if (end_ - pos_ >= n) return end_ - pos_;
  if (pos_ > 0) {
    std::memmove(buf_.get(), buf_.get() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  while (end_ < n && !eof_) {
    base::Result<size_t> got = in_.Read(buf_.get() + end_, kChunkSize - end_);
    if (!got.ok()) {
      read_err_ = got.error();
      eof_ = true;
    } else if (*got == 0) {
      eof_ = true;
    } else {
      end_ += *got;
    }
  }
  return end_ - pos_;
}

int JSONDecoder::PeekByte() {
  if (pos_ == end_ && Ensure(1) == 0) return -1;
  return static_cast<unsigned char>(buf_[pos_]);
}

int JSONDecoder::PeekNonSpace() {
  for (;;) {
    int c = PeekByte();
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return c;
    ++pos_;
  }
}

base::Error JSONDecoder::Unexpected() const {
  return read_err_ ? read_err_ : base::errorf("unexpected EOF");
}

base::Error JSONDecoder::Peek(JSONKind* kind) {
  int c = PeekNonSpace();
  if (c < 0) {
    if (read_err_) return read_err_;
    return base::errorf(stack_.empty() ? "EOF" : "unexpected EOF");
  }
  switch (c) {
    case '{':
      *kind = JSONKind::kObject;
      break;
    case '[':
      *kind = JSONKind::kArray;
      break;
    case '"':
      *kind = JSONKind::kString;
      break;
    case 't':
    case 'f':
      *kind = JSONKind::kBool;
      break;
    case 'n':
      *kind = JSONKind::kNull;
      break;
    default:
      if (c != '-' && !base::IsDigitASCII(c)) return Syntax(c, "looking for beginning of value");
      *kind = JSONKind::kNumber;
  }
  return {};
}

base::Error JSONDecoder::ReadString(std::string* out) {
  if (out) out->clear();
  size_t length = 0;  // decoded bytes so far, counted also when they are discarded
  ++pos_;             // the opening quote
  for (;;) {
    if (pos_ == end_ && Ensure(1) == 0) return Unexpected();
    // Copy the longest run of plain ASCII in one go.
    const char* p = buf_.get() + pos_;
    const char* stop = buf_.get() + end_;
    const char* q = p;
    while (q < stop) {
      auto b = static_cast<unsigned char>(*q);
      if (b == '"' || b == '\\' || b < 0x20 || b >= 0x80) break;
      ++q;
    }
    if (out) out->append(p, q);
    length += q - p;
    pos_ += q - p;
    // Checked after every piece (an empty run follows each escape and character).
    if (length > limits_.max_string) {
      return base::errorf("exceeded max string length of " + std::to_string(limits_.max_string) +
                          " bytes");
    }
    if (q == stop) continue;
    auto c = static_cast<unsigned char>(*q);
    if (c == '"') {
      ++pos_;
      return {};
    }
    if (c < 0x20) return Syntax(c, "in string literal");
    if (c == '\\') {
      std::string decoded;  // at most 4 bytes: no allocation
      if (base::Error err = ReadEscape(&decoded)) return err;
      if (out) out->append(decoded);
      length += decoded.size();
      continue;
    }
    // Take the lead byte and the continuation bytes that follow it (at most 3), and no more,
    // so the decoder never waits for input past the end of the value.
    size_t have = 1;
    while (have < 4 && Ensure(have + 1) > have &&
           (static_cast<unsigned char>(buf_[pos_ + have]) & 0xC0) == 0x80) {
      ++have;
    }
    size_t width;
    uint32_t r = base::DecodeRune(std::string_view(buf_.get() + pos_, have), &width);
    const bool invalid = r == base::kRuneError && width == 1;
    if (out) {
      if (invalid) {
        out->append(kReplacement);
      } else {
        out->append(buf_.get() + pos_, width);
      }
    }
    length += invalid ? kReplacement.size() : width;
    pos_ += width;
  }
}

// Reads one escape sequence and appends what it stands for to |out|; pos_ is at the backslash.
base::Error JSONDecoder::ReadEscape(std::string* out) {
  size_t avail = Ensure(2);
  if (avail < 2) return Unexpected();
  int e = static_cast<unsigned char>(buf_[pos_ + 1]);
  char plain;
  switch (e) {
    case '"':
    case '\\':
    case '/':
      plain = static_cast<char>(e);
      break;
    case 'b':
      plain = '\b';
      break;
    case 'f':
      plain = '\f';
      break;
    case 'n':
      plain = '\n';
      break;
    case 'r':
      plain = '\r';
      break;
    case 't':
      plain = '\t';
      break;
    case 'u':
      plain = 0;
      break;
    default:
      return Syntax(e, "in string escape code");
  }
  if (e != 'u') {
    out->push_back(plain);
    pos_ += 2;
    return {};
  }
  // Reads the four hex digits after "\u" at |at|; -1 when they are not all there.
  auto hex4 = [this](size_t at, size_t avail) {
    int v = 0;
    for (size_t i = 0; i < 4; i++) {
      if (at + i >= avail) return -1;
      int h = base::HexDigitValue(buf_[pos_ + at + i]);
      if (h < 0) return -1;
      v = v * 16 + h;
    }
    return v;
  };
  avail = Ensure(6);
  int r = hex4(2, avail);
  if (r < 0) {
    for (size_t i = 2; i < 6; i++) {
      if (i >= avail) return Unexpected();
      int c = static_cast<unsigned char>(buf_[pos_ + i]);
      if (base::HexDigitValue(static_cast<char>(c)) < 0)
        return Syntax(c, "in \\u hexadecimal character escape");
    }
  }
  pos_ += 6;
  uint32_t rune = static_cast<uint32_t>(r);
  if (rune >= 0xD800 && rune < 0xE000) {
    // Only a high surrogate followed at once by an escaped low one makes a character; anything
    // else is a lone surrogate, and the escape after it is read on its own.
    // Look ahead no further than the input must reach anyway, so a stalled stream is not
    // waited on for bytes the value does not need.
    int low = -1;
    if (rune < 0xDC00 && Ensure(1) >= 1 && buf_[pos_] == '\\' && Ensure(2) >= 2 &&
        buf_[pos_ + 1] == 'u') {
      low = hex4(2, Ensure(6));
    }
    if (low >= 0xDC00 && low < 0xE000) {
      rune = 0x10000 + ((rune - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00);
      pos_ += 6;
    } else {
      rune = base::kRuneError;
    }
  }
  base::AppendRune(out, rune);
  return {};
}

void JSONDecoder::ReadDigits(std::string* literal) {
  for (int c = PeekByte(); base::IsDigitASCII(c); c = PeekByte()) {
    if (literal) literal->push_back(static_cast<char>(c));
    ++pos_;
  }
}

base::Error JSONDecoder::ReadNumber(std::string* literal) {
  if (literal) literal->clear();
  auto take = [&](int c) {
    if (literal) literal->push_back(static_cast<char>(c));
    ++pos_;
  };
  int c = PeekByte();
  if (c == '-') {
    take(c);
    c = PeekByte();
    if (c < 0) return Unexpected();
    if (!base::IsDigitASCII(c)) return Syntax(c, "in numeric literal");
  }
  take(c);
  if (c != '0') ReadDigits(literal);
  c = PeekByte();
  if (c == '.') {
    take(c);
    c = PeekByte();
    if (c < 0) return Unexpected();
    if (!base::IsDigitASCII(c)) return Syntax(c, "after decimal point in numeric literal");
    ReadDigits(literal);
    c = PeekByte();
  }
  if (c == 'e' || c == 'E') {
    take(c);
    c = PeekByte();
    if (c == '+' || c == '-') {
      take(c);
      c = PeekByte();
    }
    if (c < 0) return Unexpected();
    if (!base::IsDigitASCII(c)) return Syntax(c, "in exponent of numeric literal");
    ReadDigits(literal);
  }
  // A number ends only at the next byte or the end of input; a failed read is not an end.
  if (read_err_) return read_err_;
  return {};
}

base::Error JSONDecoder::ReadLiteral(std::string_view word) {
  ++pos_;  // the first letter, checked by Peek
  for (size_t i = 1; i < word.size(); i++) {
    int c = PeekByte();
    if (c < 0) return Unexpected();
    if (c != word[i]) {
      std::string where = "in literal ";
      where += word;
      where += " (expecting ";
      where += base::GoQuoteRune(static_cast<unsigned char>(word[i]));
      where += ')';
      return Syntax(c, where);
    }
    ++pos_;
  }
  return {};
}

base::Error JSONDecoder::ReadBool(bool* out) {
  bool value = buf_[pos_] == 't';
  if (base::Error err = ReadLiteral(value ? "true" : "false")) return err;
  if (out) *out = value;
  return {};
}

base::Error JSONDecoder::ReadNull() { return ReadLiteral("null"); }

base::Error JSONDecoder::Push(bool object) {
  if (stack_.size() >= kMaxDepth) {
    return base::errorf("exceeded max nesting depth of " + std::to_string(kMaxDepth));
  }
  ++pos_;
  stack_.push_back(Open{object, 0});
  return {};
}

base::Error JSONDecoder::BeginObject() { return Push(true); }
base::Error JSONDecoder::BeginArray() { return Push(false); }

// Counts one more element or member of |top|.
base::Error JSONDecoder::Count(Open& top) {
  if (++top.count <= limits_.max_elements) return {};
  const std::string max = std::to_string(limits_.max_elements);
  if (top.object) return base::errorf("exceeded max object size of " + max + " members");
  return base::errorf("exceeded max array length of " + max + " elements");
}

base::Error JSONDecoder::NextKey(bool* more, std::string* key) {
  Open& top = stack_.back();
  int c = PeekNonSpace();
  if (c < 0) return Unexpected();
  if (c == '}') {
    ++pos_;
    stack_.pop_back();
    *more = false;
    return {};
  }
  if (top.count > 0) {
    if (c != ',') return Syntax(c, "after object key:value pair");
    ++pos_;
    c = PeekNonSpace();
    if (c < 0) return Unexpected();
  }
  if (c != '"') return Syntax(c, "looking for beginning of object key string");
  if (base::Error err = Count(top)) return err;
  if (base::Error err = ReadString(key)) return err;
  c = PeekNonSpace();
  if (c < 0) return Unexpected();
  if (c != ':') return Syntax(c, "after object key");
  ++pos_;
  *more = true;
  return {};
}

base::Error JSONDecoder::NextElement(bool* more) {
  Open& top = stack_.back();
  int c = PeekNonSpace();
  if (c < 0) return Unexpected();
  if (c == ']') {
    ++pos_;
    stack_.pop_back();
    *more = false;
    return {};
  }
  if (top.count > 0) {
    if (c != ',') return Syntax(c, "after array element");
    ++pos_;
  }
  if (base::Error err = Count(top)) return err;
  *more = true;
  return {};
}

base::Error JSONDecoder::ExpectEnd() {
  int c = PeekNonSpace();
  if (c >= 0) return Syntax(c, "after top-level value");
  return read_err_;
}

void JSONDecoder::SetTypeError(std::string_view what, std::string_view field,
                               std::string_view type) {
  if (type_error_) return;
  std::string msg = "cannot unmarshal ";
  msg += what;
  if (field.empty()) {
    msg += " into value";
  } else {
    msg += " into field ";
    msg += field;
  }
  msg += " of type ";
  msg += type;
  type_error_ = base::errorf(std::move(msg));
}

bool ParseJSONFloat(std::string_view literal, double* out) {
  const char* first = literal.data();
  const char* last = first + literal.size();
  auto [ptr, ec] = std::from_chars(first, last, *out);
  if (ec != std::errc::result_out_of_range) return ec == std::errc() && ptr == last;
  // Out of range: too large is an error, too small rounds to zero. Which one follows from the
  // decimal exponent of the first significant digit.
  bool negative = *first == '-';
  const char* p = first + (negative ? 1 : 0);
  long long lead_exp = 0;  // power of ten of the first nonzero digit
  bool seen = false;
  for (; p < last && base::IsDigitASCII(*p); ++p) {
    if (seen) {
      ++lead_exp;
    } else if (*p != '0') {
      seen = true;
    }
  }
  if (p < last && *p == '.') {
    long long pos = 0;
    for (++p; p < last && base::IsDigitASCII(*p); ++p) {
      --pos;
      if (!seen && *p != '0') seen = true, lead_exp = pos;
    }
  }
  long long exp = 0;
  if (p < last && (*p == 'e' || *p == 'E')) {
    ++p;
    bool exp_negative = p < last && *p == '-';
    if (p < last && (*p == '+' || *p == '-')) ++p;
    for (; p < last && base::IsDigitASCII(*p); ++p) {
      if (exp < 1000000000) exp = exp * 10 + (*p - '0');
    }
    if (exp_negative) exp = -exp;
  }
  if (seen && lead_exp + exp >= 0) return false;
  *out = negative ? -0.0 : 0.0;
  return true;
}

namespace {

// What the walk over one value keeps of it.
enum class WalkMode {
  kKeep,    // the generic tree (ReadGenericValue, ReadGenericObject)
  kCheck,   // nothing, but a number out of double range is a type error (SkipGenericValue)
  kSyntax,  // nothing: syntax, nesting and limits only (JSONDecoder::Skip)
};

// One open container of the walk.
struct Frame {
  bool map;
  base::Value value;  // kKeep: the list or map read so far
  std::string key;    // the key of the member being read (maps, unless kSyntax)
  // Key -> entry position, built once a map grows past a few entries, so that checking for a
  // repeated key stays cheap for large objects.
  std::unordered_map<std::string, size_t> index;
};

constexpr size_t kIndexFrom = 16;

void AddMember(Frame& f, base::Value v) {
  auto& entries = f.value.as_map().entries;
  if (entries.size() >= kIndexFrom && f.index.empty()) {
    for (size_t i = 0; i < entries.size(); i++) f.index.emplace(entries[i].first.as_string(), i);
  }
  if (!f.index.empty()) {
    auto [it, added] = f.index.emplace(f.key, entries.size());
    if (!added) {
      entries[it->second].second = std::move(v);
      return;
    }
  } else {
    for (auto& [k, old] : entries) {
      if (k.as_string() == f.key) {
        old = std::move(v);
        return;
      }
    }
  }
  entries.emplace_back(base::Value::String(std::move(f.key)), std::move(v));
}

std::string FieldPath(std::string_view field, const std::vector<Frame>& stack) {
  std::string path(field);
  for (const Frame& f : stack) {
    if (!f.map) continue;
    if (!path.empty()) path += '.';
    path += f.key;
  }
  return path;
}

// The one walk over a value, whose kind Peek() gave, that reading and both skips share, so that
// they cannot disagree on an error or a field path. Iterative, so that deep nesting costs heap,
// not stack. With kKeep the value goes to |root|, and when |root| holds a map and the value is an
// object, its members are merged into that map; otherwise |root| is not used.
base::Error Walk(JSONDecoder& d, JSONKind kind, WalkMode mode, std::string_view field,
                 base::Value* root) {
  const bool keep = mode == WalkMode::kKeep;
  const bool check = mode != WalkMode::kSyntax;
  std::vector<Frame> stack;
  std::string literal;
  for (;;) {
    base::Value v;
    bool opened = false;
    base::Error err;
    switch (kind) {
      case JSONKind::kNull:
        err = d.ReadNull();
        break;
      case JSONKind::kBool: {
        bool b = false;
        if (!(err = d.ReadBool(keep ? &b : nullptr)) && keep) v = base::Value::Bool(b);
        break;
      }
      case JSONKind::kNumber: {
        if ((err = d.ReadNumber(check ? &literal : nullptr)) || !check) break;
        double x;
        if (!ParseJSONFloat(literal, &x)) {
          d.SetTypeError("number " + literal, FieldPath(field, stack), "float64");
        } else if (keep) {
          v = base::Value::Float(x);
        }
        break;
      }
      case JSONKind::kString: {
        if (!keep) {
          err = d.ReadString(nullptr);
          break;
        }
        std::string s;
        if (!(err = d.ReadString(&s))) v = base::Value::String(std::move(s));
        break;
      }
      case JSONKind::kArray:
        if ((err = d.BeginArray())) break;
        stack.push_back(Frame{false, keep ? base::Value::List() : base::Value(), {}, {}});
        opened = true;
        break;
      case JSONKind::kObject:
        if ((err = d.BeginObject())) break;
        if (keep && stack.empty() && root->is_map()) {
          stack.push_back(Frame{true, std::move(*root), {}, {}});
        } else {
          stack.push_back(Frame{true, keep ? base::Value::Map() : base::Value(), {}, {}});
        }
        opened = true;
        break;
    }
    if (err) return err;
    // Hand finished values to their container until one has a further member to read.
    for (;;) {
      if (!opened) {
        if (stack.empty()) {
          if (keep) *root = std::move(v);
          return {};
        }
        Frame& top = stack.back();
        if (keep && top.map) {
          AddMember(top, std::move(v));
        } else if (keep) {
          top.value.as_list().push_back(std::move(v));
        }
      }
      Frame& top = stack.back();
      bool more;
      err = top.map ? d.NextKey(&more, check ? &top.key : nullptr) : d.NextElement(&more);
      if (err) return err;
      if (more) break;
      v = std::move(top.value);
      stack.pop_back();
      opened = false;
    }
    if ((err = d.Peek(&kind))) return err;
  }
}

}  // namespace

base::Error JSONDecoder::Skip(JSONKind kind) {
  return Walk(*this, kind, WalkMode::kSyntax, "", nullptr);
}

namespace {

// Walks the value at the decoder's position.
base::Error WalkNext(JSONDecoder& d, WalkMode mode, std::string_view field, base::Value* out) {
  JSONKind kind = JSONKind::kNull;
  if (base::Error err = d.Peek(&kind)) return err;
  return Walk(d, kind, mode, field, out);
}

}  // namespace

base::Error ReadGenericValue(JSONDecoder& d, std::string_view field, base::Value* out) {
  *out = base::Value();
  return WalkNext(d, WalkMode::kKeep, field, out);
}

base::Error ReadGenericObject(JSONDecoder& d, std::string_view field, base::ValueMap* m) {
  base::Value v = base::Value::Map(std::move(*m));
  base::Error err = WalkNext(d, WalkMode::kKeep, field, &v);
  if (v.is_map()) *m = std::move(v.as_map());
  return err;
}

base::Error SkipGenericValue(JSONDecoder& d, std::string_view field) {
  return WalkNext(d, WalkMode::kCheck, field, nullptr);
}

base::Result<base::Value> DecodeValue(base::Reader& in) {
  JSONDecoder d(in);
  base::Value v;
  if (base::Error err = ReadGenericValue(d, "", &v)) return err;
  if (d.type_error()) return d.type_error();
  return v;
}

}  // namespace json
