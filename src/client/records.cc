#include "client/records.h"

#include <charconv>
#include <iterator>
#include <string_view>
#include <variant>

#include "base/utf8.h"
#include "json/json_decode.h"

namespace client {
namespace {

using json::JSONDecoder;
using json::JSONKind;
using json::JSONKindName;

// A field that needs more than a text, an integer or a map: decodes the value at the decoder
// into its part of the record. |path| names the field in error texts.
template <typename R>
using DecodeFunc = base::Error (*)(JSONDecoder& d, const std::string& path, R& r);

// One field of a record: how it is decoded and how the output views show it. A record's table
// of fields is the one list of its fields.
template <typename R>
struct Field {
  std::string_view key;  // the JSON key
  std::variant<std::string R::*, int64_t R::*, base::ValueMap R::*, DecodeFunc<R>> target;
  std::string_view yaml = {};  // the YAML view's key (records that have views)
  bool omit_empty = false;     // left out of the JSON view when empty
};

constexpr bool kOmitEmpty = true;

// Per record: its name in error texts and its fields in order. Specialised below.
template <typename R>
struct Record;

// The answer of "me".
struct MeAnswer {
  User user;
};

// Decodes a record into |r|; fields whose bit in |keep| (by table position) is clear are
// checked but not stored.
template <typename R>
base::Error DecodeRecord(JSONDecoder& d, const std::string& path, R* r, uint32_t keep = ~0u);

// Reads a JSON array of records into |out| (replacing it), or null (|out| emptied, |null| set when
// given); anything else is a type error named |type|.
template <typename R>
base::Error DecodeRecordList(JSONDecoder& d, const std::string& path, std::string_view type,
                             std::vector<R>* out, bool* null) {
  JSONKind kind;
  if (base::Error err = d.Peek(&kind)) return err;
  if (kind == JSONKind::kNull) {
    out->clear();
    if (null) *null = true;
    return d.ReadNull();
  }
  if (kind != JSONKind::kArray) {
    d.SetTypeError(JSONKindName(kind), path, type);
    return d.Skip(kind);
  }
  if (base::Error err = d.BeginArray()) return err;
  out->clear();
  for (;;) {
    bool more;
    if (base::Error err = d.NextElement(&more)) return err;
    if (!more) return {};
    out->emplace_back();
    // Elements are named by the list's path: the position adds nothing a reader needs.
    if (base::Error err = DecodeRecord(d, path, &out->back())) return err;
  }
}

base::Error DecodeAssets(JSONDecoder& d, const std::string& path, ReleaseManifest& m);
base::Error DecodeMeUser(JSONDecoder& d, const std::string& path, MeAnswer& me);

template <>
struct Record<User> {
  static constexpr std::string_view kName = "User";
  static inline const Field<User> kFields[] = {
      {"id", &User::ID},     {"username", &User::Username},   {"name", &User::Name},
      {"role", &User::Role}, {"createdAt", &User::CreatedAt},
  };
};

template <>
struct Record<MeAnswer> {
  static constexpr std::string_view kName = "object";
  static inline const Field<MeAnswer> kFields[] = {{"user", &DecodeMeUser}};
};

template <>
struct Record<DeviceStart> {
  static constexpr std::string_view kName = "DeviceStart";
  static inline const Field<DeviceStart> kFields[] = {
      {"device_code", &DeviceStart::DeviceCode},
      {"user_code", &DeviceStart::UserCode},
      {"verification_uri", &DeviceStart::VerificationURI},
      {"verification_uri_complete", &DeviceStart::VerificationURIComplete},
      {"expires_in", &DeviceStart::ExpiresIn},
      {"interval", &DeviceStart::Interval},
  };
};

template <>
struct Record<TokenResponse> {
  static constexpr std::string_view kName = "TokenResponse";
  static inline const Field<TokenResponse> kFields[] = {
      {"accessToken", &TokenResponse::AccessToken},
      {"tokenType", &TokenResponse::TokenType},
      {"expiresIn", &TokenResponse::ExpiresIn},
  };
};

template <>
struct Record<Domain> {
  static constexpr std::string_view kName = "Domain";
  static inline const Field<Domain> kFields[] = {
      {"id", &Domain::ID, "id"},
      {"name", &Domain::Name, "name"},
      {"namespace", &Domain::Namespace, "namespace"},
      {"image", &Domain::Image, "image"},
      {"hostname", &Domain::Hostname, "hostname", kOmitEmpty},
      {"replicas", &Domain::Replicas, "replicas"},
      {"phase", &Domain::Phase, "phase", kOmitEmpty},
      {"url", &Domain::URL, "url", kOmitEmpty},
      {"error", &Domain::ErrorMsg, "errormsg", kOmitEmpty},
      {"owner", &Domain::Owner, "owner", kOmitEmpty},
      {"createdAt", &Domain::CreatedAt, "createdat", kOmitEmpty},
      {"spec", &Domain::Spec, "spec", kOmitEmpty},
      {"status", &Domain::Status, "status", kOmitEmpty},
  };
};

template <>
struct Record<DomainStatus> {
  static constexpr std::string_view kName = "DomainStatus";
  static inline const Field<DomainStatus> kFields[] = {
      {"id", &DomainStatus::ID, "id"},
      {"name", &DomainStatus::Name, "name"},
      {"namespace", &DomainStatus::Namespace, "namespace"},
      {"phase", &DomainStatus::Phase, "phase"},
      {"url", &DomainStatus::URL, "url", kOmitEmpty},
      {"error", &DomainStatus::ErrorMsg, "errormsg", kOmitEmpty},
      {"replicas", &DomainStatus::Replicas, "replicas"},
  };
};

template <>
struct Record<CreateDomainResponse> {
  static constexpr std::string_view kName = "CreateDomainResponse";
  static inline const Field<CreateDomainResponse> kFields[] = {
      {"id", &CreateDomainResponse::ID},
      {"name", &CreateDomainResponse::Name},
      {"status", &CreateDomainResponse::Status},
  };
};

template <>
struct Record<ReleaseAsset> {
  static constexpr std::string_view kName = "ReleaseAsset";
  static inline const Field<ReleaseAsset> kFields[] = {
      {"os", &ReleaseAsset::OS},
      {"arch", &ReleaseAsset::Arch},
      {"filename", &ReleaseAsset::Filename},
      {"sha256", &ReleaseAsset::SHA256},
      {"size", &ReleaseAsset::Size},
      {"url", &ReleaseAsset::URL},
  };
};

template <>
struct Record<ReleaseManifest> {
  static constexpr std::string_view kName = "ReleaseManifest";
  static inline const Field<ReleaseManifest> kFields[] = {
      {"version", &ReleaseManifest::Version},
      {"publishedAt", &ReleaseManifest::PublishedAt},
      {"releaseUrl", &ReleaseManifest::ReleaseURL},
      {"assets", &DecodeAssets},
  };
};

base::Error DecodeAssets(JSONDecoder& d, const std::string& path, ReleaseManifest& m) {
  return DecodeRecordList(d, path, "list of ReleaseAsset", &m.Assets, nullptr);
}

base::Error DecodeMeUser(JSONDecoder& d, const std::string& path, MeAnswer& me) {
  return DecodeRecord(d, path, &me.user);
}

char UpperASCII(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Folds a key for matching against the (ASCII) field keys: ASCII letters to upper case, U+017F
// and U+212A to the ASCII letters they fold to, and any other non-ASCII character to a byte that
// no field key holds.
void FoldKey(std::string_view key, std::string* out) {
  out->clear();
  for (size_t i = 0; i < key.size();) {
    char c = key[i];
    if (static_cast<unsigned char>(c) < 0x80) {
      out->push_back(UpperASCII(c));
      ++i;
      continue;
    }
    size_t width;
    uint32_t r = base::DecodeRune(key.substr(i), &width);
    i += width;
    out->push_back(r == 0x17F ? 'S' : r == 0x212A ? 'K' : '\x80');
  }
}

bool MatchesFolded(std::string_view folded, std::string_view field_key) {
  if (folded.size() != field_key.size()) return false;
  for (size_t i = 0; i < folded.size(); i++) {
    if (folded[i] != UpperASCII(field_key[i])) return false;
  }
  return true;
}

std::string JoinPath(std::string_view path, std::string_view key) {
  std::string out(path);
  if (!out.empty()) out += '.';
  out += key;
  return out;
}

// Decodes the value of field |f| into |r|, or only checks it when |store| is false.
template <typename R>
base::Error DecodeField(JSONDecoder& d, const std::string& path, const Field<R>& f, R* r,
                        bool store) {
  if (auto* fn = std::get_if<DecodeFunc<R>>(&f.target)) return (*fn)(d, JoinPath(path, f.key), *r);
  JSONKind kind;
  if (base::Error err = d.Peek(&kind)) return err;
  if (auto* text = std::get_if<std::string R::*>(&f.target)) {
    if (kind == JSONKind::kString) return d.ReadString(store ? &(r->**text) : nullptr);
    if (kind == JSONKind::kNull) return d.ReadNull();
    d.SetTypeError(JSONKindName(kind), JoinPath(path, f.key), "string");
    return d.Skip(kind);
  }
  if (auto* number = std::get_if<int64_t R::*>(&f.target)) {
    if (kind == JSONKind::kNumber) {
      std::string literal;
      if (base::Error err = d.ReadNumber(&literal)) return err;
      int64_t v;
      const char* end = literal.data() + literal.size();
      auto [ptr, ec] = std::from_chars(literal.data(), end, v);
      if (ec == std::errc() && ptr == end) {
        if (store) (r->**number) = v;
      } else {
        d.SetTypeError("number " + literal, JoinPath(path, f.key), "int64");
      }
      return {};
    }
    if (kind == JSONKind::kNull) return d.ReadNull();
    d.SetTypeError(JSONKindName(kind), JoinPath(path, f.key), "int64");
    return d.Skip(kind);
  }
  base::ValueMap& map = r->*std::get<base::ValueMap R::*>(f.target);
  if (kind == JSONKind::kObject) {
    if (!store) return json::SkipGenericValue(d, JoinPath(path, f.key));
    return json::ReadGenericObject(d, JoinPath(path, f.key), &map);
  }
  if (kind == JSONKind::kNull) {
    if (store) map.entries.clear();
    return d.ReadNull();
  }
  d.SetTypeError(JSONKindName(kind), JoinPath(path, f.key), "object");
  return d.Skip(kind);
}

template <typename R>
base::Error DecodeRecord(JSONDecoder& d, const std::string& path, R* r, uint32_t keep) {
  JSONKind kind;
  if (base::Error err = d.Peek(&kind)) return err;
  if (kind == JSONKind::kNull) return d.ReadNull();
  if (kind != JSONKind::kObject) {
    d.SetTypeError(JSONKindName(kind), path, Record<R>::kName);
    return d.Skip(kind);
  }
  if (base::Error err = d.BeginObject()) return err;
  std::string key, folded;
  for (;;) {
    bool more;
    if (base::Error err = d.NextKey(&more, &key)) return err;
    if (!more) return {};
    FoldKey(key, &folded);
    size_t match = 0;
    const size_t fields = std::size(Record<R>::kFields);
    while (match < fields && !MatchesFolded(folded, Record<R>::kFields[match].key)) ++match;
    base::Error err;
    if (match < fields) {
      const bool store = match >= 32 || ((keep >> match) & 1);
      err = DecodeField(d, path, Record<R>::kFields[match], r, store);
    } else if (!(err = d.Peek(&kind))) {
      err = d.Skip(kind);
    }
    if (err) return err;
  }
}

// Decodes a whole record; a syntax error wins over a type mismatch met before it.
template <typename R>
base::Result<R> DecodeTop(base::Reader& in) {
  JSONDecoder d(in);
  R r;
  if (base::Error err = DecodeRecord(d, "", &r)) return err;
  if (d.type_error()) return d.type_error();
  return r;
}

// Empties every field of |r|, keeping the memory of its texts for the next use.
template <typename R>
void ClearRecord(R& r) {
  for (const Field<R>& f : Record<R>::kFields) {
    if (auto* text = std::get_if<std::string R::*>(&f.target)) {
      (r.**text).clear();
    } else if (auto* number = std::get_if<int64_t R::*>(&f.target)) {
      r.** number = 0;
    } else if (auto* map = std::get_if<base::ValueMap R::*>(&f.target)) {
      (r.**map).entries.clear();
    }
  }
}

// The value of field |f|, moved out of |r|. Records with views hold texts, integers and maps.
template <typename R>
base::Value TakeValue(const Field<R>& f, R& r) {
  if (auto* text = std::get_if<std::string R::*>(&f.target)) {
    return base::Value::String(std::move(r.**text));
  }
  if (auto* number = std::get_if<int64_t R::*>(&f.target)) return base::Value::Int(r.**number);
  if (auto* map = std::get_if<base::ValueMap R::*>(&f.target)) {
    return base::Value::Map(std::move(r.**map));
  }
  return base::Value();
}

template <typename R>
bool IsEmpty(const Field<R>& f, const R& r) {
  if (auto* text = std::get_if<std::string R::*>(&f.target)) return (r.**text).empty();
  if (auto* number = std::get_if<int64_t R::*>(&f.target)) return r.**number == 0;
  if (auto* map = std::get_if<base::ValueMap R::*>(&f.target)) return (r.**map).entries.empty();
  return true;
}

// The JSON view (JSON keys, empty fields marked omit_empty left out) or the YAML view (YAML
// keys, every field) of |r|.
template <typename R>
base::Value View(R& r, bool json) {
  base::Value v = base::Value::Record();
  v.as_map().entries.reserve(std::size(Record<R>::kFields));
  for (const Field<R>& f : Record<R>::kFields) {
    if (json && f.omit_empty && IsEmpty(f, r)) continue;
    v.append(base::Value::String(std::string(json ? f.key : f.yaml)), TakeValue(f, r));
  }
  return v;
}

}  // namespace

base::Result<User> DecodeUser(base::Reader& in) { return DecodeTop<User>(in); }
base::Result<DeviceStart> DecodeDeviceStart(base::Reader& in) { return DecodeTop<DeviceStart>(in); }
base::Result<TokenResponse> DecodeTokenResponse(base::Reader& in) {
  return DecodeTop<TokenResponse>(in);
}
base::Result<Domain> DecodeDomain(base::Reader& in) { return DecodeTop<Domain>(in); }
base::Result<DomainStatus> DecodeDomainStatus(base::Reader& in) {
  return DecodeTop<DomainStatus>(in);
}
base::Result<CreateDomainResponse> DecodeCreateDomainResponse(base::Reader& in) {
  return DecodeTop<CreateDomainResponse>(in);
}
base::Result<ReleaseManifest> DecodeReleaseManifest(base::Reader& in) {
  return DecodeTop<ReleaseManifest>(in);
}

base::Result<User> DecodeMe(base::Reader& in) {
  base::Result<MeAnswer> me = DecodeTop<MeAnswer>(in);
  if (!me.ok()) return me.error();
  return std::move(me->user);
}

base::Result<DomainList> DecodeDomainList(base::Reader& in) {
  JSONDecoder d(in);
  DomainList list;
  if (base::Error err = DecodeRecordList(d, "", "list of Domain", &list.Items, &list.Null)) {
    return err;
  }
  if (d.type_error()) return d.type_error();
  return list;
}

DomainFields DomainFields::Texts(std::initializer_list<std::string Domain::*> fields) {
  uint32_t bits = 0;
  const auto& table = Record<Domain>::kFields;
  for (std::string Domain::*field : fields) {
    for (size_t i = 0; i < std::size(table); i++) {
      auto* text = std::get_if<std::string Domain::*>(&table[i].target);
      if (text && *text == field) bits |= uint32_t{1} << i;
    }
  }
  return DomainFields(bits);
}

base::Error DecodeDomainListEach(base::Reader& in, DomainFields keep,
                                 const std::function<base::Error(Domain&)>& each, bool* null) {
  static_assert(std::size(Record<Domain>::kFields) <= 32, "one bit per field");
  JSONDecoder d(in);
  JSONKind kind;
  if (base::Error err = d.Peek(&kind)) return err;
  if (kind == JSONKind::kNull) {
    if (null) *null = true;
    return d.ReadNull();
  }
  if (kind != JSONKind::kArray) {
    d.SetTypeError(JSONKindName(kind), "", "list of Domain");
    if (base::Error err = d.Skip(kind)) return err;
    return d.type_error();
  }
  if (base::Error err = d.BeginArray()) return err;
  Domain domain;
  for (;;) {
    bool more;
    if (base::Error err = d.NextElement(&more)) return err;
    if (!more) return d.type_error();
    ClearRecord(domain);
    if (base::Error err = DecodeRecord(d, "", &domain, keep.bits())) return err;
    if (d.type_error()) continue;
    if (base::Error err = each(domain)) return err;
  }
}

base::Value JSONView(Domain d) { return View(d, true); }
base::Value YAMLView(Domain d) { return View(d, false); }
base::Value JSONView(DomainStatus s) { return View(s, true); }
base::Value YAMLView(DomainStatus s) { return View(s, false); }

}  // namespace client
