#include "yaml/yaml_writer.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "base/chunked_writer.h"
#include "base/number_text.h"
#include "yaml/base64.h"
#include "yaml/yaml_key_order.h"
#include "yaml/yaml_style.h"

namespace yaml {
namespace {

using base::Value;

// Keys longer than this are written in the explicit "? key" form.
constexpr size_t kMaxSimpleKey = 128;

bool IsCollection(const Value& v) { return v.is_list() || v.is_map(); }

bool IsEmptyCollection(const Value& v) {
  return (v.is_list() && v.as_list().empty()) || (v.is_map() && v.as_map().entries.empty());
}

// Stable merge sort of entry indices: stays within bounds whatever the comparison says.
void SortKeys(std::vector<size_t>& idx, const base::ValueMap& m) {
  std::vector<size_t> tmp(idx.size());
  for (size_t width = 1; width < idx.size(); width *= 2) {
    for (size_t lo = 0; lo < idx.size(); lo += 2 * width) {
      const size_t mid = std::min(lo + width, idx.size()),
                   hi = std::min(lo + 2 * width, idx.size());
      size_t a = lo, b = mid, o = lo;
      while (a < mid && b < hi) {
        tmp[o++] =
            YAMLKeyLess(m.entries[idx[b]].first, m.entries[idx[a]].first) ? idx[b++] : idx[a++];
      }
      while (a < mid) tmp[o++] = idx[a++];
      while (b < hi) tmp[o++] = idx[b++];
    }
    idx.swap(tmp);
  }
}

class Emitter {
 public:
  // An indentation the format cannot express (a literal block's indicator is one digit, and
  // one space would not separate "- " items) falls back to 2.
  Emitter(base::ChunkedWriter& out, int indent)
      : out_(out), indent_(indent >= 2 && indent <= 9 ? indent : 2) {}

  void Document(const Value& v) {
    if (v.is_map() && !v.as_map().entries.empty()) {
      Map(v.as_map(), 0, "");
    } else if (v.is_list() && !v.as_list().empty()) {
      List(v.as_list(), 0, "");
    } else {
      Scalar(v, indent_, indent_);
      out_.Append('\n');
    }
  }

  // One item of a non-empty list that is the whole document.
  void TopListItem(const Value& v) { Item(v, 0, "- "); }

 private:
  // Where a block nested under a key at |col| starts: the next multiple of the indent.
  int Nested(int col) const { return indent_ * ((col + indent_) / indent_); }

  void Spaces(int n) {
    for (int i = 0; i < n; i++) out_.Append(' ');
  }

  // Starts a line at |col|: with |lead| (an indicator already placing us at |col|) for the first
  // line of a block that continues one, with spaces otherwise.
  void LineStart(int col, std::string_view lead, bool first) {
    if (first && !lead.empty()) {
      out_.Append(lead);
    } else {
      Spaces(col);
    }
  }

  // Writes the entries of a non-empty map with keys at |col|.
  void Map(const base::ValueMap& m, int col, std::string_view lead) {
    std::vector<size_t> idx(m.entries.size());
    std::iota(idx.begin(), idx.end(), 0);
    if (!m.ordered) SortKeys(idx, m);
    bool first = true;
    for (size_t i : idx) {
      LineStart(col, lead, first);
      first = false;
      const auto& [key, value] = m.entries[i];
      if (IsComplexKey(key)) {
        out_.Append("? ");
        Scalar(key, col + 2, 2, true);
        out_.Append('\n');
        Spaces(col);
        Item(value, col, ": ");
        continue;
      }
      Scalar(key, 0, 0, true);
      out_.Append(':');
      if (IsCollection(value) && !IsEmptyCollection(value)) {
        out_.Append('\n');
        if (value.is_map()) {
          Map(value.as_map(), Nested(col), "");
        } else {
          List(value.as_list(), Nested(col), "");
        }
      } else {
        out_.Append(' ');
        Scalar(value, Nested(col), Nested(col) - col);
        out_.Append('\n');
      }
    }
  }

  // Writes the items of a non-empty list with their "- " at |col|.
  void List(const base::ValueList& l, int col, std::string_view lead) {
    bool first = true;
    for (const Value& item : l) {
      LineStart(col, lead, first);
      first = false;
      Item(item, col, "- ");
    }
  }

  // One node after an indicator (|marker|, "- " or ": ") written at |col|.
  void Item(const Value& v, int col, std::string_view marker) {
    if (v.is_map() && !v.as_map().entries.empty()) {
      Map(v.as_map(), col + 2, marker);
    } else if (v.is_list() && !v.as_list().empty()) {
      List(v.as_list(), col + 2, marker);
    } else {
      out_.Append(marker);
      Scalar(v, col + 2, 2);
      out_.Append('\n');
    }
  }

  bool IsComplexKey(const Value& key) const {
    if (!key.is_string()) return false;
    const std::string& s = key.as_string();
    if (ChooseYAMLStyle(s, true) == YAMLStyle::kBinary) {
      return EncodeBase64(s).size() + std::string_view("!!binary").size() > kMaxSimpleKey;
    }
    return HasYAMLLineBreak(s) || s.size() > kMaxSimpleKey;
  }

  // A scalar or an empty collection, without the line end. A literal block puts its lines at
  // |content_col|, which is |step| columns right of the node that owns it.
  void Scalar(const Value& v, int content_col, int step, bool is_key = false) {
    switch (v.kind()) {
      case Value::Kind::kNull:
        out_.Append("null");
        return;
      case Value::Kind::kBool:
        out_.Append(v.as_bool() ? "true" : "false");
        return;
      case Value::Kind::kInt:
        out_.Append(std::to_string(v.as_int()));
        return;
      case Value::Kind::kUint:
        out_.Append(std::to_string(v.as_uint()));
        return;
      case Value::Kind::kFloat:
        out_.Append(base::YAMLFloatText(v.as_float()));
        return;
      case Value::Kind::kList:
        out_.Append("[]");
        return;
      case Value::Kind::kMap:
        out_.Append("{}");
        return;
      case Value::Kind::kString:
        break;
    }
    const std::string& s = v.as_string();
    switch (ChooseYAMLStyle(s, is_key)) {
      case YAMLStyle::kPlain:
        out_.Append(s);
        return;
      case YAMLStyle::kSingleQuoted:
        out_.Append(YAMLSingleQuoted(s));
        return;
      case YAMLStyle::kDoubleQuoted:
        out_.Append(YAMLDoubleQuoted(s));
        return;
      case YAMLStyle::kBinary:
        out_.Append("!!binary ");
        out_.Append(EncodeBase64(s));
        return;
      case YAMLStyle::kLiteral:
        Literal(s, content_col, step);
        return;
    }
  }

  // "|" with its indicators, then the lines at |col|; the caller ends the last line. A first
  // line that starts with a space needs the explicit indentation |step|.
  void Literal(std::string_view s, int col, int step) {
    out_.Append('|');
    if (s[0] == ' ') out_.Append(std::to_string(step));
    std::string_view body = s;
    if (s.back() != '\n') {
      out_.Append('-');
    } else {
      if (s.size() >= 2 && s[s.size() - 2] == '\n') out_.Append('+');
      body.remove_suffix(1);
    }
    for (;;) {
      out_.Append('\n');
      const size_t end = body.find('\n');
      std::string_view line = body.substr(0, end);
      if (!line.empty()) {
        Spaces(col);
        out_.Append(line);
      }
      if (end == std::string_view::npos) break;
      body.remove_prefix(end + 1);
    }
  }

  base::ChunkedWriter& out_;
  int indent_;
};

}  // namespace

base::Error WriteYAML(base::Writer& w, const Value& v, int indent) {
  base::ChunkedWriter out(w);
  Emitter(out, indent).Document(v);
  return out.Finish();
}

base::Error YAMLListWriter::Add(const Value& item) {
  empty_ = false;
  Emitter(out_, 2).TopListItem(item);
  return out_.error();
}

base::Error YAMLListWriter::Finish() {
  if (empty_) out_.Append("[]\n");
  return out_.Finish();
}

}  // namespace yaml
