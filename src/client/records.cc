#include "client/records.h"

#include <charconv>
#include <string_view>
#include <variant>

#include "base/utf8.h"
#include "client/json_decode.h"

namespace client {
namespace {

// A field that needs more than a text, an integer or a map: decodes the value at the decoder
// into its part of the record. |path| names the field in error texts.
template <typename R>
using DecodeFunc = base::Error (*)(JSONDecoder& d, const std::string& path, R& r);

template <typename R>
struct Field {
  std::string_view key;  // the JSON key
  std::variant<std::string R::*, int64_t R::*, base::ValueMap R::*, DecodeFunc<R>> target;
};

// Per record: its name in error texts and its fields in order. Specialised below.
template <typename R>
struct Record;

// The answer of "me".
struct MeAnswer {
  User user;
};

template <typename R>
base::Error DecodeRecord(JSONDecoder& d, const std::string& path, R* r);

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
      {"id", &Domain::ID},
      {"name", &Domain::Name},
      {"namespace", &Domain::Namespace},
      {"image", &Domain::Image},
      {"hostname", &Domain::Hostname},
      {"replicas", &Domain::Replicas},
      {"phase", &Domain::Phase},
      {"url", &Domain::URL},
      {"error", &Domain::ErrorMsg},
      {"owner", &Domain::Owner},
      {"createdAt", &Domain::CreatedAt},
      {"spec", &Domain::Spec},
      {"status", &Domain::Status},
  };
};

template <>
struct Record<DomainStatus> {
  static constexpr std::string_view kName = "DomainStatus";
  static inline const Field<DomainStatus> kFields[] = {
      {"id", &DomainStatus::ID},
      {"name", &DomainStatus::Name},
      {"namespace", &DomainStatus::Namespace},
      {"phase", &DomainStatus::Phase},
      {"url", &DomainStatus::URL},
      {"error", &DomainStatus::ErrorMsg},
      {"replicas", &DomainStatus::Replicas},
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
      {"os", &ReleaseAsset::OS},         {"arch", &ReleaseAsset::Arch},
      {"filename", &ReleaseAsset::Filename}, {"sha256", &ReleaseAsset::SHA256},
      {"size", &ReleaseAsset::Size},     {"url", &ReleaseAsset::URL},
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

template <typename R>
base::Error DecodeField(JSONDecoder& d, const std::string& path, const Field<R>& f, R* r) {
  if (auto* fn = std::get_if<DecodeFunc<R>>(&f.target)) return (*fn)(d, JoinPath(path, f.key), *r);
  JSONKind kind;
  if (base::Error err = d.Peek(&kind)) return err;
  if (auto* text = std::get_if<std::string R::*>(&f.target)) {
    if (kind == JSONKind::kString) return d.ReadString(&(r->**text));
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
        r->**number = v;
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
  if (kind == JSONKind::kObject) return ReadGenericObject(d, JoinPath(path, f.key), &map);
  if (kind == JSONKind::kNull) {
    map.entries.clear();
    return d.ReadNull();
  }
  d.SetTypeError(JSONKindName(kind), JoinPath(path, f.key), "object");
  return d.Skip(kind);
}

template <typename R>
base::Error DecodeRecord(JSONDecoder& d, const std::string& path, R* r) {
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
    const Field<R>* match = nullptr;
    for (const Field<R>& f : Record<R>::kFields) {
      if (MatchesFolded(folded, f.key)) {
        match = &f;
        break;
      }
    }
    base::Error err;
    if (match) {
      err = DecodeField(d, path, *match, r);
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

// Appends |key| -> |v| to the record view |view|.
void Put(base::Value& view, std::string_view key, base::Value v) {
  view.append(base::Value::String(std::string(key)), std::move(v));
}

void PutText(base::Value& view, std::string_view key, std::string s) {
  Put(view, key, base::Value::String(std::move(s)));
}

void PutTextUnlessEmpty(base::Value& view, std::string_view key, std::string s) {
  if (!s.empty()) PutText(view, key, std::move(s));
}

}  // namespace

base::Result<User> DecodeUser(base::Reader& in) { return DecodeTop<User>(in); }
base::Result<DeviceStart> DecodeDeviceStart(base::Reader& in) {
  return DecodeTop<DeviceStart>(in);
}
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

base::Value JSONView(Domain d) {
  base::Value v = base::Value::Record();
  PutText(v, "id", std::move(d.ID));
  PutText(v, "name", std::move(d.Name));
  PutText(v, "namespace", std::move(d.Namespace));
  PutText(v, "image", std::move(d.Image));
  PutTextUnlessEmpty(v, "hostname", std::move(d.Hostname));
  Put(v, "replicas", base::Value::Int(d.Replicas));
  PutTextUnlessEmpty(v, "phase", std::move(d.Phase));
  PutTextUnlessEmpty(v, "url", std::move(d.URL));
  PutTextUnlessEmpty(v, "error", std::move(d.ErrorMsg));
  PutTextUnlessEmpty(v, "owner", std::move(d.Owner));
  PutTextUnlessEmpty(v, "createdAt", std::move(d.CreatedAt));
  if (!d.Spec.entries.empty()) Put(v, "spec", base::Value::Map(std::move(d.Spec)));
  if (!d.Status.entries.empty()) Put(v, "status", base::Value::Map(std::move(d.Status)));
  return v;
}

base::Value YAMLView(Domain d) {
  base::Value v = base::Value::Record();
  PutText(v, "id", std::move(d.ID));
  PutText(v, "name", std::move(d.Name));
  PutText(v, "namespace", std::move(d.Namespace));
  PutText(v, "image", std::move(d.Image));
  PutText(v, "hostname", std::move(d.Hostname));
  Put(v, "replicas", base::Value::Int(d.Replicas));
  PutText(v, "phase", std::move(d.Phase));
  PutText(v, "url", std::move(d.URL));
  PutText(v, "errormsg", std::move(d.ErrorMsg));
  PutText(v, "owner", std::move(d.Owner));
  PutText(v, "createdat", std::move(d.CreatedAt));
  Put(v, "spec", base::Value::Map(std::move(d.Spec)));
  Put(v, "status", base::Value::Map(std::move(d.Status)));
  return v;
}

base::Value JSONView(const DomainStatus& s) {
  base::Value v = base::Value::Record();
  PutText(v, "id", s.ID);
  PutText(v, "name", s.Name);
  PutText(v, "namespace", s.Namespace);
  PutText(v, "phase", s.Phase);
  PutTextUnlessEmpty(v, "url", s.URL);
  PutTextUnlessEmpty(v, "error", s.ErrorMsg);
  Put(v, "replicas", base::Value::Int(s.Replicas));
  return v;
}

base::Value YAMLView(const DomainStatus& s) {
  base::Value v = base::Value::Record();
  PutText(v, "id", s.ID);
  PutText(v, "name", s.Name);
  PutText(v, "namespace", s.Namespace);
  PutText(v, "phase", s.Phase);
  PutText(v, "url", s.URL);
  PutText(v, "errormsg", s.ErrorMsg);
  Put(v, "replicas", base::Value::Int(s.Replicas));
  return v;
}

base::Value JSONView(DomainList l) {
  if (l.Null) return base::Value();
  base::Value v = base::Value::List();
  v.as_list().reserve(l.Items.size());
  for (Domain& d : l.Items) v.as_list().push_back(JSONView(std::move(d)));
  return v;
}

base::Value YAMLView(DomainList l) {
  base::Value v = base::Value::List();
  v.as_list().reserve(l.Items.size());
  for (Domain& d : l.Items) v.as_list().push_back(YAMLView(std::move(d)));
  return v;
}

}  // namespace client
