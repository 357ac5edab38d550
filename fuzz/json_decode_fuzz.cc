// Fuzz target: any bytes given to the JSON decoder end in a value or an error, never a crash;
// reading the same bytes one at a time changes nothing; a decoded tree holds only valid UTF-8
// and reads back the same after being written; the record decoders and views cope with anything.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/io.h"
#include "base/utf8.h"
#include "client/records.h"
#include "json/json_decode.h"
#include "json/json_writer.h"
#include "yaml/yaml_writer.h"

namespace {

// Hands out one byte per Read, so every token straddles a chunk edge.
class ByteReader : public base::Reader {
 public:
  explicit ByteReader(std::string data) : data_(std::move(data)) {}
  base::Result<size_t> Read(char* buf, size_t n) override {
    if (pos_ == data_.size() || n == 0) return size_t{0};
    buf[0] = data_[pos_++];
    return size_t{1};
  }

 private:
  std::string data_;
  size_t pos_ = 0;
};

void CheckUTF8(const base::Value& v) {
  switch (v.kind()) {
    case base::Value::Kind::kString:
      if (!base::ValidUTF8(v.as_string())) std::abort();
      break;
    case base::Value::Kind::kList:
      for (const base::Value& e : v.as_list()) CheckUTF8(e);
      break;
    case base::Value::Kind::kMap:
      for (const auto& [k, e] : v.as_map().entries) {
        CheckUTF8(k);
        CheckUTF8(e);
      }
      break;
    default:
      break;
  }
}

std::string CompactJSON(const base::Value& v) {
  base::StringWriter w;
  if (json::WriteJSON(w, v, false)) std::abort();  // decoded trees hold no NaN or odd keys
  return w.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);

  base::StringReader whole(input);
  base::Result<base::Value> v = json::DecodeValue(whole);
  ByteReader dribble(input);
  base::Result<base::Value> v1 = json::DecodeValue(dribble);
  if (v.ok() != v1.ok()) std::abort();
  if (!v.ok()) {
    if (v.error().message() != v1.error().message()) std::abort();
  } else {
    std::string text = CompactJSON(*v);
    if (text != CompactJSON(*v1)) std::abort();
    CheckUTF8(*v);
    base::StringReader again(text);
    base::Result<base::Value> v2 = json::DecodeValue(again);
    if (!v2.ok() || CompactJSON(*v2) != text) std::abort();
  }

  base::StringWriter out;
  base::StringReader r1(input);
  if (auto d = client::DecodeDomain(r1); d.ok()) {
    (void)json::WriteJSON(out, client::JSONView(*d), true);
    (void)yaml::WriteYAML(out, client::YAMLView(*d));
  }
  // A list decoded one record at a time, keeping every field or none, gives what the whole
  // decoding gives: the same error, or the same records written the same way.
  base::StringReader r2(input);
  auto l = client::DecodeDomainList(r2);
  std::string whole_json;
  if (l.ok() && !l->Null) {
    base::Value list = base::Value::List();
    for (client::Domain& d : l->Items) list.as_list().push_back(client::JSONView(d));
    base::StringWriter w;
    (void)json::WriteJSON(w, list, true);
    whole_json = w.str();
  }
  for (bool all : {true, false}) {
    base::StringReader r(input);
    base::StringWriter streamed;
    json::JSONListWriter list(streamed);
    size_t records = 0;
    base::Error err = client::DecodeDomainListEach(
        r, all ? client::DomainFields::All() : client::DomainFields::None(),
        [&](client::Domain& d) {
          ++records;
          return list.Add(client::JSONView(std::move(d)));
        });
    if (l.ok() == static_cast<bool>(err)) std::abort();
    if (err) {
      if (err.message() != l.error().message()) std::abort();
      continue;
    }
    if (records != l->Items.size()) std::abort();
    (void)list.Finish();
    if (all && !l->Null && streamed.str() != whole_json) std::abort();
  }
  base::StringReader r3(input);
  if (auto s = client::DecodeDomainStatus(r3); s.ok()) {
    (void)yaml::WriteYAML(out, client::YAMLView(*s));
  }
  base::StringReader r4(input);
  (void)client::DecodeReleaseManifest(r4);
  base::StringReader r5(input);
  (void)client::DecodeMe(r5);
  return 0;
}
