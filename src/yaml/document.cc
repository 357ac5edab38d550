#include "yaml/document.h"

#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <istream>
#include <new>
#include <optional>
#include <streambuf>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/utf8.h"
#include "yaml/scalar.h"

namespace yaml {
namespace {

// Alias expansion can multiply a small text into a huge tree; these bound the work.
constexpr uint64_t kMaxNodes = 1'000'000;
constexpr uint64_t kMaxScalarBytes = 64u << 20;

constexpr std::string_view kBadMerge =
    "the value of a merge key \"<<\" must be a mapping or a list of mappings";

// Thrown by the event handler to end parsing with |err|; caught in ParseDocument.
struct Stop {
  base::Error err;
};

std::string LineText(const YAML::Mark& m) { return "line " + std::to_string(m.line + 1); }
std::string Where(const YAML::Mark& m) {
  return LineText(m) + ", column " + std::to_string(m.column + 1);
}

[[noreturn]] void Fail(std::string where, std::string_view what) {
  throw Stop{base::errorf(std::move(where) + ": " + std::string(what))};
}

// Lets the parser read |text| in place.
class ViewBuf : public std::streambuf {
 public:
  explicit ViewBuf(std::string_view text) {
    char* p = const_cast<char*>(text.data());  // the get area is only read
    setg(p, p, p + text.size());
  }
};

// The raw text beside the parser's events, for what the events do not tell: how a tagged
// scalar was written, whether a quoted scalar was closed, and where tabs were used.
class Source {
 public:
  explicit Source(std::string_view text) : text_(text) {
    // The parser's positions count UTF-8 bytes after a byte order mark; for UTF-16 and UTF-32
    // input (a zero byte or a 16-bit BOM up front) they do not match the raw bytes.
    if (text.starts_with("\xEF\xBB\xBF")) offset_ = 3;
    usable_ = !(text.starts_with("\xFE\xFF") || text.starts_with("\xFF\xFE") ||
                (!text.empty() && text[0] == '\0') || (text.size() > 1 && text[1] == '\0'));
  }

  // The style of the scalar whose node (properties included) starts at |mark|. Fails when a
  // quoted scalar is never closed, which the parser lets pass at the end of the input.
  ScalarStyle StyleAt(const YAML::Mark& mark) const {
    if (!usable_ || mark.pos < 0) return ScalarStyle::kPlain;
    size_t p = offset_ + static_cast<size_t>(mark.pos);
    const size_t n = text_.size();
    for (;;) {  // skip the tag and anchor, and blanks or comments between them and the content
      while (p < n && std::strchr(" \t\r\n", text_[p]) != nullptr) ++p;
      if (p >= n) return ScalarStyle::kPlain;
      char c = text_[p];
      if (c == '#') {
        while (p < n && text_[p] != '\n') ++p;
      } else if (c == '!' || c == '&') {
        if (text_.substr(p).starts_with("!<")) {
          while (p < n && text_[p] != '>') ++p;
        }
        while (p < n && std::strchr(" \t\r\n", text_[p]) == nullptr) ++p;
      } else {
        break;
      }
    }
    char c = text_[p];
    if (c == '"' || c == '\'') {
      if (!QuoteClosed(p)) Fail(Where(mark), "quoted scalar is never closed");
      return ScalarStyle::kQuoted;
    }
    return c == '|' || c == '>' ? ScalarStyle::kQuoted : ScalarStyle::kPlain;
  }

  // True when the indentation of line |line| (0-based) holds a tab.
  bool IndentHasTab(int line) const {
    if (!usable_ || line < 0) return false;
    size_t p = offset_;
    for (int i = 0; i < line; ++i) {
      p = text_.find('\n', p);
      if (p == std::string_view::npos) return false;
      ++p;
    }
    for (; p < text_.size() && (text_[p] == ' ' || text_[p] == '\t'); ++p) {
      if (text_[p] == '\t') return true;
    }
    return false;
  }

 private:
  // Whether the quoted scalar opening at |open| has its closing quote.
  bool QuoteClosed(size_t open) const {
    const char q = text_[open];
    for (size_t p = open + 1; p < text_.size(); ++p) {
      if (q == '"' && text_[p] == '\\') {
        ++p;
      } else if (text_[p] == q) {
        if (q == '\'' && p + 1 < text_.size() && text_[p + 1] == '\'') {
          ++p;  // '' is an escaped quote
        } else {
          return true;
        }
      }
    }
    return false;
  }

  std::string_view text_;
  size_t offset_ = 0;
  bool usable_ = true;
};

// A key's text as a message or a top-level key shows it.
std::string ScalarText(const base::Value& v) {
  using K = base::Value::Kind;
  switch (v.kind()) {
    case K::kNull:
      return "null";
    case K::kBool:
      return v.as_bool() ? "true" : "false";
    case K::kInt:
      return std::to_string(v.as_int());
    case K::kUint:
      return std::to_string(v.as_uint());
    case K::kFloat: {
      double d = v.as_float();
      if (std::isnan(d)) return ".nan";
      if (std::isinf(d)) return d > 0 ? ".inf" : "-.inf";
      char buf[32];
      auto r = std::to_chars(buf, buf + sizeof buf, d);
      return std::string(buf, r.ptr);
    }
    case K::kString:
      return v.as_string();
    default:
      return "?";
  }
}

std::string KeyForMessage(const base::Value& k) {
  return k.is_string() ? base::GoQuote(k.as_string()) : ScalarText(k);
}

// Equal keys give equal fingerprints; keys of different types never do.
std::string Fingerprint(const base::Value& k) {
  using K = base::Value::Kind;
  switch (k.kind()) {
    case K::kString:
      return "s" + k.as_string();
    case K::kFloat: {
      double d = k.as_float();
      std::string s = "f";
      s.append(reinterpret_cast<const char*>(&d), sizeof d);
      return s;
    }
    default:
      return std::string(1, static_cast<char>('0' + static_cast<int>(k.kind()))) + ScalarText(k);
  }
}

// A finished node on its way to its parent.
struct Built {
  base::Value value;
  base::Value key_form;  // a scalar's source-text form, which a top-level key uses
  bool is_scalar = false;
  bool merge_key = false;  // plain "<<" or !!merge
  YAML::Mark mark;
  uint64_t nodes = 1, bytes = 0;  // size of the subtree, for alias accounting
};

struct Pair {
  base::Value key;
  base::Value value;
  bool merge = false;
  bool drop = false;  // a null key at the top level
  YAML::Mark mark;
};

// A collection being read.
struct Frame {
  bool is_map = false;
  YAML::anchor_t anchor = 0;
  YAML::Mark mark;
  base::ValueList items;                 // a list's items
  std::vector<Pair> pairs;               // a map's pairs
  std::optional<Built> key;              // a map's key waiting for its value
  std::unordered_set<std::string> keys;  // fingerprints of a map's explicit keys
  uint64_t nodes = 1, bytes = 0;
};

class TreeBuilder : public YAML::EventHandler {
 public:
  TreeBuilder(const Source& source, ScalarForm form) : source_(source), form_(form) {}

  // The document's root, if there was one.
  std::optional<Built>& root() { return root_; }
  std::vector<int>& root_lines() { return root_lines_; }

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}

  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    Charge(1, 0, mark);
    Built b;
    b.is_scalar = true;
    b.mark = mark;
    Finish(std::move(b), anchor);
  }

  void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                const std::string& text) override {
    Charge(1, text.size(), mark);
    ScalarStyle style = tag == "?" ? ScalarStyle::kPlain : source_.StyleAt(mark);
    auto resolved = ResolveScalar(tag, text, style);
    if (!resolved.ok()) Fail(Where(mark), resolved.error().message());
    Built b;
    b.is_scalar = true;
    b.mark = mark;
    b.bytes = text.size();
    b.merge_key = (tag == "?" && text == "<<") || IsMergeTag(tag);
    // The text form is kept only where it can be used: as a top-level key (directly or
    // through an alias) and in the source-text form.
    bool text_form = form_ == ScalarForm::kSourceText || anchor != 0 || AtTopLevelKey();
    if (text_form && !resolved->is_null()) {
      b.key_form = IsBinaryTag(tag) ? *resolved : base::Value::String(text);
    }
    b.value = form_ == ScalarForm::kSourceText ? b.key_form : std::move(resolved).value();
    Finish(std::move(b), anchor);
  }

  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    auto it = anchors_.find(anchor);
    if (it == anchors_.end()) Fail(Where(mark), "alias refers to a node that contains it");
    const Built& a = it->second;
    Charge(a.nodes, a.bytes, mark);
    Built b = a;
    b.mark = mark;
    Finish(std::move(b), 0);
  }

  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    if (frames_.empty()) Fail(LineText(mark), "the top level is a list, want a mapping");
    Charge(1, 0, mark);
    frames_.push_back(Frame{false, anchor, mark});
  }

  void OnSequenceEnd() override {
    Frame f = std::move(frames_.back());
    frames_.pop_back();
    Built b;
    b.value = base::Value::List(std::move(f.items));
    b.mark = f.mark;
    b.nodes = f.nodes;
    b.bytes = f.bytes;
    Finish(std::move(b), f.anchor);
  }

  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    Charge(1, 0, mark);
    frames_.push_back(Frame{true, anchor, mark});
  }

  void OnMapEnd() override {
    Frame f = std::move(frames_.back());
    frames_.pop_back();
    Built b;
    b.value = FinishMap(f, frames_.empty());
    b.mark = f.mark;
    b.nodes = f.nodes;
    b.bytes = f.bytes;
    Finish(std::move(b), f.anchor);
  }

 private:
  void Charge(uint64_t nodes, uint64_t bytes, const YAML::Mark& mark) {
    nodes_ += nodes;
    bytes_ += bytes;
    if (nodes_ > kMaxNodes) {
      Fail(LineText(mark), "document too large: more than " + std::to_string(kMaxNodes) +
                               " nodes after expanding aliases");
    }
    if (bytes_ > kMaxScalarBytes) {
      Fail(LineText(mark), "document too large: more than " + std::to_string(kMaxScalarBytes) +
                               " bytes of scalars after expanding aliases");
    }
  }

  bool AtTopLevelKey() const { return frames_.size() == 1 && frames_[0].is_map && !frames_[0].key; }

  // Hands a finished node to its parent (or makes it the root) and records its anchor.
  void Finish(Built&& b, YAML::anchor_t anchor) {
    if (anchor != 0) {
      Charge(b.nodes, b.bytes, b.mark);  // the anchor table holds a copy
      anchors_[anchor] = b;
    }
    if (frames_.empty()) {
      root_ = std::move(b);
      return;
    }
    Frame& f = frames_.back();
    f.nodes += b.nodes;
    f.bytes += b.bytes;
    if (!f.is_map) {
      f.items.push_back(std::move(b.value));
      return;
    }
    if (!f.key) {
      if (!b.is_scalar) {
        Fail(LineText(b.mark), std::string("a mapping key must be a scalar, not a ") +
                                   (b.value.is_map() ? "mapping" : "list"));
      }
      f.key = std::move(b);
      return;
    }
    Built& k = *f.key;
    Pair p;
    p.mark = k.mark;
    p.merge = k.merge_key;
    if (frames_.size() == 1 && !p.merge) {  // top level: keys are the text written
      p.key = std::move(k.key_form);
      p.drop = p.key.is_null();
    } else {
      p.key = std::move(k.value);
    }
    if (!p.merge && !p.drop && !f.keys.insert(Fingerprint(p.key)).second) {
      Fail(LineText(p.mark), "duplicate key " + KeyForMessage(p.key));
    }
    p.value = std::move(b.value);
    f.pairs.push_back(std::move(p));
    f.key.reset();
  }

  // The map of |f|'s pairs: explicit keys (already unique) win over merged ones; among merged
  // mappings the earlier one wins.
  base::Value FinishMap(Frame& f, bool top) {
    std::unordered_set<std::string>& seen = f.keys;
    base::ValueMap out;
    std::vector<int> lines;
    auto add = [&](base::Value key, base::Value value, const YAML::Mark& mark) {
      out.entries.emplace_back(std::move(key), std::move(value));
      if (top) lines.push_back(mark.line + 1);
    };
    for (Pair& p : f.pairs) {
      if (p.drop) continue;
      if (!p.merge) {
        add(std::move(p.key), std::move(p.value), p.mark);
        continue;
      }
      std::vector<base::Value*> sources;
      bool mergeable = p.value.is_map() || p.value.is_list();
      if (p.value.is_map()) {
        sources.push_back(&p.value);
      } else if (p.value.is_list()) {
        for (base::Value& item : p.value.as_list()) {
          mergeable = mergeable && item.is_map();
          sources.push_back(&item);
        }
      }
      if (!mergeable) {
        Fail(LineText(p.mark), kBadMerge);
      }
      for (base::Value* s : sources) {
        for (auto& [key, value] : s->as_map().entries) {
          base::Value k = std::move(key);
          if (top && !k.is_string()) {
            if (k.is_null()) continue;
            k = base::Value::String(ScalarText(k));
          }
          if (seen.insert(Fingerprint(k)).second) add(std::move(k), std::move(value), p.mark);
        }
      }
    }
    if (top) root_lines_ = std::move(lines);
    return base::Value::Map(std::move(out));
  }

  const Source& source_;
  ScalarForm form_;
  std::vector<Frame> frames_;
  std::unordered_map<YAML::anchor_t, Built> anchors_;
  std::optional<Built> root_;
  std::vector<int> root_lines_;
  uint64_t nodes_ = 0, bytes_ = 0;
};

base::Error ParserError(const Source& source, const YAML::Exception& e) {
  if (e.mark.is_null()) return base::errorf(e.what());
  if (source.IndentHasTab(e.mark.line)) {
    return base::errorf(LineText(e.mark) + ": tab character used for indentation");
  }
  return base::errorf(Where(e.mark) + ": " + e.msg);
}

}  // namespace

base::Result<Document> ParseDocument(std::string_view text, ScalarForm form) {
  if (text.size() > kMaxTextBytes) {
    return base::errorf("document too large: more than " + std::to_string(kMaxTextBytes) +
                        " bytes");
  }
  Source source(text);
  try {
    ViewBuf buf(text);
    std::istream in(&buf);
    TreeBuilder builder(source, form);
    YAML::Parser parser(in);
    parser.HandleNextDocument(builder);
    Document doc;
    auto& root = builder.root();
    if (!root || root->value.is_null()) return doc;
    if (!root->value.is_map()) {
      return base::errorf(LineText(root->mark) + ": the top level is a scalar, want a mapping");
    }
    doc.top = std::move(root->value);
    doc.lines = std::move(builder.root_lines());
    return doc;
  } catch (const Stop& s) {
    return s.err;
  } catch (const YAML::DeepRecursion& e) {
    return base::errorf(Where(e.mark) + ": nesting too deep");
  } catch (const YAML::Exception& e) {
    return ParserError(source, e);
  } catch (const std::bad_alloc&) {
    return base::errorf("out of memory");
  } catch (const std::exception& e) {
    return base::errorf(e.what());
  }
}

}  // namespace yaml
