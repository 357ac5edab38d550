// domain list, streamed, against the list decoded whole into records and rendered from rows and
// value trees: for every answer and every format, the same error text or the same bytes. The
// answers are the shared record vectors and seeded, generated hostile lists.
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/block_buffer.h"
#include "base/rfc3339.h"
#include "client/records.h"
#include "cmd/domain_list.h"
#include "cmd/domain_list_age.h"
#include "output/format.h"
#include "testing/domain_cmd_test.h"
#include "testing/vectors.h"

namespace {

// What a run gives: the error text ("" for none) and what was written.
struct Outcome {
  std::string error, out;
};

const std::vector<std::string> kHeader = {"ID",    "NAME", "NAMESPACE", "IMAGE",
                                          "PHASE", "URL",  "AGE"};

// The list decoded whole, then rendered: the table from rows of cells, JSON and YAML from one
// value tree of the records' views.
Outcome Collected(const std::string& body, std::string_view format, const base::Clock& clock) {
  base::StringReader in(body);
  base::Result<client::DomainList> list = client::DecodeDomainList(in);
  if (!list.ok()) return {"decode response: " + list.error().message(), ""};
  base::StringWriter w;
  base::Error err;
  if (format == output::kTable) {
    std::vector<std::vector<std::string>> rows;
    for (const client::Domain& d : list->Items) {
      rows.push_back(
          {d.ID, d.Name, d.Namespace, d.Image, d.Phase, d.URL, cmd::humanAge(d.CreatedAt, clock)});
    }
    err = output::Render(w, format, base::Value(), kHeader, rows);
  } else {
    const bool json = format == output::kJSON;
    base::Value v;  // JSON shows a null answer as null, YAML as an empty list
    if (!json || !list->Null) v = base::Value::List();
    for (client::Domain& d : list->Items) {
      v.as_list().push_back(json ? client::JSONView(d) : client::YAMLView(d));
    }
    err = output::Render(w, format, v, {}, {});
  }
  return {err ? err.message() : "", w.str()};
}

// Seeded generator of list answers that a careless or hostile server might send: keys in
// every case and folding, repeated and unknown keys, wrong types, numbers out of range, texts
// with escapes, control characters, invalid UTF-8 and lone surrogates, deep nesting, and
// broken syntax (cut short, a byte changed, trailing data).
class HostileLists {
 public:
  HostileLists(uint32_t seed, base::Clock::TimePoint now) : rng_(seed), now_(now) {}

  std::string List() {
    std::string body;
    switch (Pick(20)) {
      case 0:
        body = Ws() + "null" + Ws();
        break;
      case 1:
        body = Ws() + GenericValue(2) + Ws();
        break;  // rarely a list of records
      default: {
        body = Ws() + "[";
        const int n = Pick(4) == 0 ? 0 : 1 + Pick(6);
        for (int i = 0; i < n; i++) body += (i ? "," : "") + Ws() + Element() + Ws();
        body += "]" + Ws();
      }
    }
    switch (Pick(12)) {
      case 0:
        body = body.substr(0, Pick(body.size() + 1));
        break;
      case 1:
        body[Pick(body.size())] = Byte();
        break;
      case 2:
        body.insert(Pick(body.size() + 1), 1, Byte());
        break;
      case 3:
        body += Pick(2) ? " x" : "]";
        break;
      default:
        break;
    }
    return body;
  }

  // Many ordinary records, so that the body and the output cross every buffer's edge.
  std::string LongList(int n) {
    std::string body = "[";
    for (int i = 0; i < n; i++) body += (i ? "," : "") + Record();
    return body + "]";
  }

 private:
  int Pick(size_t n) { return static_cast<int>(rng_() % n); }

  char Byte() {
    static constexpr char kBytes[] = "{}[],:\"\\ x0-eE.\x80\xff\n";
    return kBytes[Pick(std::size(kBytes) - 1)];
  }

  std::string Ws() {
    static const char* const kSpaces[] = {"", "", "", " ", "\n  ", "\t", "\r\n"};
    return kSpaces[Pick(std::size(kSpaces))];
  }

  std::string Element() {
    switch (Pick(25)) {
      case 0:
        return "null";
      case 1:
        return GenericValue(1);  // not an object
      default:
        return Record();
    }
  }

  std::string Record() {
    static const char* const kFields[] = {"id",        "name",  "namespace", "image", "hostname",
                                          "replicas",  "phase", "url",       "error", "owner",
                                          "createdAt", "spec",  "status"};
    std::string out = "{";
    const int n = Pick(16);
    for (int i = 0; i < n; i++) {
      std::string field = Pick(10) == 0 ? Unknown() : kFields[Pick(std::size(kFields))];
      out += (i ? "," : "") + Ws() + "\"" + Key(field) + "\"" + Ws() + ":" + Ws() + Member(field) +
             Ws();
    }
    return out + "}";
  }

  std::string Unknown() {
    static const char* const kKeys[] = {"x", "ids", "spec2", "metadata", "", "n\u00e4me"};
    return kKeys[Pick(std::size(kKeys))];
  }

  // |field| as a key that still matches it: letters in either case, 's' and 'k' sometimes as
  // the characters that fold to them, a letter sometimes escaped; rarely a near miss.
  std::string Key(const std::string& field) {
    std::string out;
    for (char c : field) {
      const int how = Pick(12);
      if ((c == 's' || c == 'S') && how == 0) {
        out += "\u017f";
      } else if ((c == 'k' || c == 'K') && how == 0) {
        out += "\u212a";
      } else if (how == 1) {
        static const char kHex[] = "0123456789abcdef";
        out += "\\u00";
        out += kHex[(c >> 4) & 15];
        out += kHex[c & 15];
      } else if (how < 6 && c >= 'a' && c <= 'z') {
        out += static_cast<char>(c - 'a' + 'A');
      } else {
        out += c;
      }
    }
    if (Pick(40) == 0) out += Pick(2) ? " " : "\u00df";
    return out;
  }

  std::string Member(const std::string& field) {
    if (Pick(15) == 0) return "null";
    if (Pick(30) == 0) return GenericValue(2);  // any type at all
    if (field == "replicas") return Integer();
    if (field == "spec" || field == "status") return Object(3);
    if (field == "createdAt") return Timestamp();
    return Text();
  }

  // Mostly numbers that fit; sometimes ones that do not, or no number at all.
  std::string Integer() {
    static const char* const kGood[] = {
        "0", "-0", "2", "-7", "9223372036854775807", "-9223372036854775808"};
    static const char* const kBad[] = {
        "3.5", "1e2",   "1E0", "9223372036854775808", "-9223372036854775809", "0.0", "-", "01",
        "1.",  "\"3\"", "true"};
    if (Pick(6) > 0) return kGood[Pick(std::size(kGood))];
    return kBad[Pick(std::size(kBad))];
  }

  std::string Number() {
    static const char* const kGood[] = {
        "0",    "-0",   "1.5",    "1e-400", "2.5e-7",
        "1e21", "1E+2", "-12.75", "4e-5",   "123456789012345678901234567890"};
    static const char* const kBad[] = {"1e400", "-1e400", "1.7976931348623159e308"};
    if (Pick(12) > 0) return kGood[Pick(std::size(kGood))];
    return kBad[Pick(std::size(kBad))];
  }

  std::string Text() {
    static const char* const kPieces[] = {"web",
                                          "app-1",
                                          "nginx:1.27",
                                          "a b",
                                          "<>&",
                                          "\\t",
                                          "\\n",
                                          "\\u000b",
                                          "\\f",
                                          "\\u000c",
                                          "\\r",
                                          "\\u2028",
                                          "\xe6\x97\xa5\xe6\x9c\xac",
                                          "\xff",
                                          "\xc3",
                                          "\xed\xa0\x80",
                                          "\\ud800",
                                          "\\udc00x",
                                          "\\ud83d\\ude00",
                                          "\\\"",
                                          "\\\\",
                                          "\\/",
                                          "\\u0001",
                                          "\xf0\x9f\x98\x80",
                                          "null",
                                          "true",
                                          "1",
                                          "-",
                                          ": x",
                                          " # y",
                                          "'q'",
                                          "\x7f"};
    std::string out = "\"";
    for (int n = Pick(4); n > 0; n--) out += kPieces[Pick(std::size(kPieces))];
    return out + "\"";
  }

  std::string Timestamp() {
    using std::chrono::hours, std::chrono::minutes, std::chrono::seconds;
    static const base::Clock::TimePoint::duration kAges[] = {seconds(30), minutes(59) + seconds(59),
                                                             minutes(60), hours(23) + minutes(59),
                                                             hours(24),   hours(47),
                                                             hours(240),  -hours(2)};
    switch (Pick(6)) {
      case 0:
        return "\"yesterday\"";
      case 1:
        return "\"2026-03-10T12:29:30.123456789+00:00\"";
      case 2:
        return "\"2026-03-10T14:00:00+02:00\"";
      default:
        return "\"" + base::FormatRFC3339(now_ - kAges[Pick(std::size(kAges))]) + "\"";
    }
  }

  std::string Object(int depth) {
    std::string out = "{";
    const int n = Pick(4);
    for (int i = 0; i < n; i++) {
      static const char* const kKeys[] = {"a", "b", "replicas", "env", "A", "a1", "a10"};
      out += (i ? "," : "") + std::string("\"") + kKeys[Pick(std::size(kKeys))] +
             "\":" + GenericValue(depth - 1);
    }
    return out + "}";
  }

  std::string GenericValue(int depth) {
    if (depth > 0 && Pick(100) == 0) {
      // Nesting around the decoder's depth limit.
      const int levels = 990 + Pick(20);
      return std::string(levels, '[') + std::string(levels, ']');
    }
    switch (Pick(depth > 0 ? 8 : 6)) {
      case 0:
        return "null";
      case 1:
        return Pick(2) ? "true" : "false";
      case 2:
      case 3:
        return Number();
      case 4:
      case 5:
        return Text();
      case 6:
        return Object(depth);
      default: {
        std::string out = "[";
        for (int n = Pick(3), i = 0; i < n; i++) out += (i ? "," : "") + GenericValue(depth - 1);
        return out + "]";
      }
    }
  }

  std::mt19937 rng_;
  base::Clock::TimePoint now_;
};

class DomainListDiffTest : public testing_support::DomainCmdTest {
 protected:
  Outcome Streamed(const std::string& body, std::string_view format) {
    answers_.list = body;
    session_.clock = &clock_;
    root_ = cmd::NewRoot(session_);
    cli::Command* list = root_->FindChild("domain")->FindChild("list");
    EXPECT_FALSE(list->LookupFlag("output")->Set(format));
    base::StringWriter out;
    base::Error err = cmd::runDomainList({}, out, session_, *list);
    return {err ? err.message() : "", out.str()};
  }

  // Runs |body| through every format both ways; |label| names the case in failures.
  void Compare(const std::string& body, const std::string& label) {
    for (std::string_view format : {output::kTable, output::kJSON, output::kYAML}) {
      const Outcome want = Collected(body, format, clock_);
      const Outcome got = Streamed(body, format);
      EXPECT_EQ(got.error, want.error) << label << " -o " << format << "\n" << body.substr(0, 300);
      EXPECT_EQ(got.out, want.out) << label << " -o " << format << "\n" << body.substr(0, 300);
      if (!want.error.empty()) ++failures_;
    }
  }

  const base::Clock::TimePoint now_ = *base::ParseRFC3339("2026-03-10T12:30:00Z");
  base::FakeClock clock_{now_};
  int failures_ = 0;
};

TEST_F(DomainListDiffTest, SharedVectors) {
  // Every record of the vectors, alone, in a list, twice in a list; and the vectors' lists.
  std::set<std::string> bodies;
  for (const char* file : {"json-records.jsonl", "yaml-records.jsonl"}) {
    for (const auto& c : testing_support::LoadVectors(file)) {
      const std::string input = c["input"];
      bodies.insert(input);
      bodies.insert("[" + input + "]");
      bodies.insert("[" + input + ",\n" + input + "]");
    }
  }
  for (const std::string& body : bodies) Compare(body, "vector");
  EXPECT_GT(failures_, 0) << "the vectors hold failing answers too";
}

TEST_F(DomainListDiffTest, GeneratedHostileLists) {
  HostileLists gen(20260310, now_);
  constexpr int kLists = 400;
  for (int i = 0; i < kLists; i++) Compare(gen.List(), "list " + std::to_string(i));
  // Some but not all must fail, or the generator has drifted.
  EXPECT_GT(failures_, 3 * kLists / 10);
  EXPECT_LT(failures_, 3 * kLists * 8 / 10);
  // Bodies and outputs beyond every buffer (decoder chunks, output chunks, blocks of bytes),
  // and failures found only after all of that was read: still nothing printed.
  const std::string long_list = gen.LongList(6000);
  ASSERT_GT(long_list.size(), base::BlockBuffer::kBlockSize);
  const std::string head = long_list.substr(0, long_list.size() - 1);
  Compare(long_list, "long list");
  Compare(head, "long list cut short");
  Compare(head + R"(,{"replicas":"x"}])", "long list, wrong type at the end");
  Compare(head + R"(,{"spec":{"a":[1e999]}}])", "long list, number out of range at the end");
}

}  // namespace
