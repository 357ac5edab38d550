/*
 * Turns a Value tree into JSON text in two passes. The first recurses over the tree looking for
 * something that has no JSON form; the second appends text to a ChunkedWriter, whose error is
 * picked up at the end rather than after each append. Both visit map values in the order
 * EntryOrder gives, so the check meets them as they would be written. The list writer runs the
 * same passes per element and remembers whether one has been written, which picks the separator
 * and the closing text.
 */
#include "json/json_writer.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "base/chunked_writer.h"
#include "base/number_text.h"
#include "base/terminal_text.h"
#include "base/utf8.h"

namespace json {
namespace {

using base::Value;

// Entry order of a map as written: field order for records, key bytes otherwise. Only called
// once every key is known to be a string.
std::vector<size_t> EntryOrder(const base::ValueMap& m) {
  std::vector<size_t> order(m.entries.size());
  std::iota(order.begin(), order.end(), 0);
  if (!m.ordered) {
    // Sorts indices, not entries, so the map is untouched: keys b, B, a give 1, 2, 0, since B is
    // 0x42 and a is 0x61. Stability keeps entries with equal keys in their stored order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return m.entries[a].first.as_string() < m.entries[b].first.as_string();
    });
  }
  return order;
}

std::string FloatName(double d) {
  if (std::isnan(d)) return "NaN";
  return d > 0 ? "+Inf" : "-Inf";
}

// Finds the first value that cannot be encoded, in output order, so that a failed encoding
// writes nothing at all.
base::Error Check(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::kFloat:
      if (!std::isfinite(v.as_float()))
        return base::errorf("json: unsupported value: " + FloatName(v.as_float()));
      return base::Error();
    case Value::Kind::kList:
      for (const Value& item : v.as_list()) {
        if (auto err = Check(item)) return err;
      }
      return base::Error();
    case Value::Kind::kMap: {
      const auto& m = v.as_map();
      // Keys are checked before EntryOrder, which calls as_string() on them when it sorts. A bad
      // key therefore wins over a bad number in the same map.
      for (const auto& [key, _] : m.entries) {
        if (!key.is_string())
          return base::errorf("json: unsupported type: map[interface {}]interface {}");
      }
      for (size_t i : EntryOrder(m)) {
        if (auto err = Check(m.entries[i].second)) return err;
      }
      return base::Error();
    }
    // A string with invalid UTF-8 passes too, because AppendQuoted replaces the bad bytes.
    default:
      return base::Error();
  }
}

// |terminal|: DEL and the C1 controls, which JSON lets stand raw, are escaped too, so that a
// terminal shows them instead of acting on them.
void AppendQuoted(base::ChunkedWriter& out, std::string_view s, bool terminal) {
  static const char kHex[] = "0123456789abcdef";
  out.Append('"');
  size_t start = 0;  // start of the run of bytes that need no escape
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::string_view esc;
    char ubuf[7];
    size_t width = 1;
    if (b < 0x80) {
      switch (b) {
        case '"':
          esc = "\\\"";
          break;
        case '\\':
          esc = "\\\\";
          break;
        case '\n':
          esc = "\\n";
          break;
        case '\r':
          esc = "\\r";
          break;
        case '\t':
          esc = "\\t";
          break;
        case '<':
        case '>':
        case '&':
          ubuf[0] = '\\', ubuf[1] = 'u', ubuf[2] = '0', ubuf[3] = '0';
          ubuf[4] = kHex[b >> 4], ubuf[5] = kHex[b & 0xF];
          esc = std::string_view(ubuf, 6);
          break;
        default:
          if (b < 0x20 || (terminal && b == 0x7F)) {
            ubuf[0] = '\\', ubuf[1] = 'u', ubuf[2] = '0', ubuf[3] = '0';
            ubuf[4] = kHex[b >> 4], ubuf[5] = kHex[b & 0xF];
            esc = std::string_view(ubuf, 6);
          }
      }
    } else {
      uint32_t r = base::DecodeRune(s.substr(i), &width);
      // A width of 1 marks a byte that failed to decode. A genuine U+FFFD in the text is three
      // bytes wide and is copied unchanged.
      if (r == base::kRuneError && width == 1) {
        esc = "\\ufffd";
      } else if (r == 0x2028) {
        esc = "\\u2028";
      } else if (r == 0x2029) {
        esc = "\\u2029";
      } else if (terminal && base::IsTerminalControl(r)) {
        ubuf[0] = '\\', ubuf[1] = 'u', ubuf[2] = '0', ubuf[3] = '0';
        ubuf[4] = kHex[r >> 4], ubuf[5] = kHex[r & 0xF];
        esc = std::string_view(ubuf, 6);
      }
    }
    // Plain bytes are copied in runs. For a<b the escape at i = 1 first flushes "a", then start
    // becomes 2 and the append after the loop writes "b". esc may point into ubuf, so it has to be
    // appended within this iteration.
    if (!esc.empty()) {
      out.Append(s.substr(start, i - start));
      out.Append(esc);
      start = i + width;
    }
    i += width;
  }
  out.Append(s.substr(start));
  out.Append('"');
}

class Encoder {
 public:
  Encoder(base::ChunkedWriter& out, bool indent, bool terminal)
      : out_(out), indent_(indent), terminal_(terminal) {}

  // Expects a value that has passed Check. |depth| is the level of the line the value starts on:
  // children go one level deeper and the closing bracket returns to |depth|. Nested containers
  // recurse, so stack use grows with nesting.
  void Encode(const Value& v, int depth) {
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
        out_.Append(base::JSONFloatText(v.as_float()));
        return;
      case Value::Kind::kString:
        AppendQuoted(out_, v.as_string(), terminal_);
        return;
      case Value::Kind::kList: {
        const auto& l = v.as_list();
        if (l.empty()) {
          out_.Append("[]");
          return;
        }
        out_.Append('[');
        for (size_t i = 0; i < l.size(); i++) {
          if (i > 0) out_.Append(',');
          NewLine(depth + 1);
          Encode(l[i], depth + 1);
        }
        NewLine(depth);
        out_.Append(']');
        return;
      }
      case Value::Kind::kMap: {
        const auto& m = v.as_map();
        if (m.entries.empty()) {
          out_.Append("{}");
          return;
        }
        out_.Append('{');
        bool first = true;
        for (size_t i : EntryOrder(m)) {
          if (!first) out_.Append(',');
          first = false;
          NewLine(depth + 1);
          AppendQuoted(out_, m.entries[i].first.as_string(), terminal_);
          out_.Append(indent_ ? ": " : ":");
          Encode(m.entries[i].second, depth + 1);
        }
        NewLine(depth);
        out_.Append('}');
        return;
      }
    }
  }

 private:
  void NewLine(int depth) {
    if (!indent_) return;
    out_.Append('\n');
    for (int i = 0; i < depth; i++) out_.Append("  ");
  }

  base::ChunkedWriter& out_;
  bool indent_;
  bool terminal_;
};

}  // namespace

base::Error WriteJSON(base::Writer& w, const Value& v, bool indent) {
  // Checking comes before the first append, so a rejected value leaves |w| untouched.
  if (auto err = Check(v)) return err;
  base::ChunkedWriter out(w);
  Encoder(out, indent, w.IsTerminal()).Encode(v, 0);
  if (indent) out.Append('\n');
  return out.Finish();
}

base::Error JSONListWriter::Add(const Value& item) {
  // A rejected item returns before empty_ changes, so the next one still gets the right opening or
  // separator.
  if (auto err = Check(item)) return err;
  out_.Append(empty_ ? "[\n  " : ",\n  ");
  empty_ = false;
  // Depth 1 matches the two spaces just written, so nested lines and closing brackets align with
  // the element.
  Encoder(out_, true, terminal_).Encode(item, 1);
  return out_.error();
}

// Keeps no record of having run, so it is to be called once, after the last Add.
base::Error JSONListWriter::Finish() {
  out_.Append(empty_ ? "[]\n" : "\n]\n");
  return out_.Finish();
}

}  // namespace json
