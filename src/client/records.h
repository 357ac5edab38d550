// The JSON records exchanged with the console, their decoding from a response body, and the
// views through which the output writers print them.
//
// Decoding matches object keys to fields without regard to letter case (ASCII, plus U+017F for
// 's' and U+212A for 'k'); when several keys land on one field the last one wins; unknown keys
// are skipped unread; a null leaves a text or number field as it was and empties a map or list;
// a top-level null gives an empty record. Anything after the first JSON value is ignored.
// Failures carry the decoder's texts (json/json_decode.h) or "cannot unmarshal <kind> into field
// <key> of type <type>".
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/io.h"
#include "base/result.h"
#include "base/value.h"

namespace client {

// The signed-in user.
struct User {
  std::string ID;         // "id"
  std::string Username;   // "username"
  std::string Name;       // "name"
  std::string Role;       // "role"
  std::string CreatedAt;  // "createdAt"
};

// The answer to starting a device-code sign-in.
struct DeviceStart {
  std::string DeviceCode;               // "device_code"
  std::string UserCode;                 // "user_code"
  std::string VerificationURI;          // "verification_uri"
  std::string VerificationURIComplete;  // "verification_uri_complete"
  int64_t ExpiresIn = 0;                // "expires_in"
  int64_t Interval = 0;                 // "interval"
};

// The answer to a successful token poll.
struct TokenResponse {
  std::string AccessToken;  // "accessToken"
  std::string TokenType;    // "tokenType"
  int64_t ExpiresIn = 0;    // "expiresIn"
};

// One domain deployment. Numbers inside Spec and Status are held as doubles.
struct Domain {
  std::string ID;         // "id"
  std::string Name;       // "name"
  std::string Namespace;  // "namespace"
  std::string Image;      // "image"
  std::string Hostname;   // "hostname", omitted when empty
  int64_t Replicas = 0;   // "replicas"
  std::string Phase;      // "phase", omitted when empty
  std::string URL;        // "url", omitted when empty
  std::string ErrorMsg;   // "error", omitted when empty
  std::string Owner;      // "owner", omitted when empty
  std::string CreatedAt;  // "createdAt", omitted when empty
  base::ValueMap Spec;    // "spec", omitted when empty
  base::ValueMap Status;  // "status", omitted when empty
};

// The list of domains as the server sent it. |Null| remembers an answer of JSON null, which
// JSON output prints as null (an empty array prints as []).
struct DomainList {
  std::vector<Domain> Items;
  bool Null = false;
};

// The short status of one domain. Phase is always written, even when empty.
struct DomainStatus {
  std::string ID;         // "id"
  std::string Name;       // "name"
  std::string Namespace;  // "namespace"
  std::string Phase;      // "phase"
  std::string URL;        // "url", omitted when empty
  std::string ErrorMsg;   // "error", omitted when empty
  int64_t Replicas = 0;   // "replicas"
};

// The answer to creating a domain.
struct CreateDomainResponse {
  std::string ID;      // "id"
  std::string Name;    // "name"
  std::string Status;  // "status"
};

// One downloadable binary of a release.
struct ReleaseAsset {
  std::string OS;        // "os"
  std::string Arch;      // "arch"
  std::string Filename;  // "filename"
  std::string SHA256;    // "sha256", hexadecimal; may be empty
  int64_t Size = 0;      // "size"
  std::string URL;       // "url", a server path beginning with "/"
};

// The newest release of the program.
struct ReleaseManifest {
  std::string Version;               // "version"
  std::string PublishedAt;           // "publishedAt"
  std::string ReleaseURL;            // "releaseUrl"
  std::vector<ReleaseAsset> Assets;  // "assets", in server order
};

// Each decodes the first JSON value of |in| into a new record (see the rules above). Integer
// fields take only whole JSON numbers within int64; Spec and Status take only objects (or null).
base::Result<User> DecodeUser(base::Reader& in);
base::Result<DeviceStart> DecodeDeviceStart(base::Reader& in);
base::Result<TokenResponse> DecodeTokenResponse(base::Reader& in);
base::Result<Domain> DecodeDomain(base::Reader& in);
base::Result<DomainStatus> DecodeDomainStatus(base::Reader& in);
base::Result<CreateDomainResponse> DecodeCreateDomainResponse(base::Reader& in);
base::Result<ReleaseManifest> DecodeReleaseManifest(base::Reader& in);
// A JSON array of Domain objects, or null (DomainList::Null set); [null] gives one empty Domain.
base::Result<DomainList> DecodeDomainList(base::Reader& in);
// The answer of "me": the User under the member "user" (an empty User when it is missing).
base::Result<User> DecodeMe(base::Reader& in);

// The fields of a Domain that a list decoding keeps; the others are checked all the same.
class DomainFields {
 public:
  static DomainFields All() { return DomainFields(~uint32_t{0}); }
  static DomainFields None() { return DomainFields(0); }
  // Only the given text fields.
  static DomainFields Texts(std::initializer_list<std::string Domain::*> fields);

  // One bit per field of the record's field table, in table order; set for the kept ones.
  uint32_t bits() const { return bits_; }

 private:
  explicit DomainFields(uint32_t bits) : bits_(bits) {}
  uint32_t bits_;
};

// Decodes what DecodeDomainList decodes, handing each Domain to |each| as soon as it is read
// instead of collecting them: memory follows one record, not the list. Only the fields in
// |keep| are stored; the others are checked exactly as DecodeDomainList checks them and left
// empty. The Domain handed over is reused for the next element. After a type mismatch no more
// elements are handed over, and the mismatch is the result unless a syntax error follows.
// |null| (when given) is set for a JSON null. Fails with DecodeDomainList's errors, or with
// the first error that |each| returns.
base::Error DecodeDomainListEach(base::Reader& in, DomainFields keep,
                                 const std::function<base::Error(Domain&)>& each,
                                 bool* null = nullptr);

// The JSON views: ordered maps with the JSON keys in field order, omitted-when-empty fields left
// out (empty text, zero number, empty map). Records are taken by value so that a caller done
// with them can move them in instead of copying.
base::Value JSONView(Domain d);
base::Value JSONView(DomainStatus s);

// The YAML views: every field, in field order, under its field name in lower case ("errormsg",
// "createdat"); Spec and Status as unordered maps ({} when empty).
base::Value YAMLView(Domain d);
base::Value YAMLView(DomainStatus s);

}  // namespace client
