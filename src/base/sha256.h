// SHA-256 through OpenSSL's libcrypto: the system's, loaded on first use so that commands that
// never hash do not pay for mapping it at start-up; linked in by the static release build.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace base {

// An incremental SHA-256 digest. Not copyable; one per stream of bytes.
class Sha256 {
 public:
  // A new digest. Fails with "sha256: ..." when libcrypto cannot be loaded or started.
  static Result<Sha256> New();
  Sha256(Sha256&& o) noexcept : ctx_(o.ctx_) { o.ctx_ = nullptr; }
  Sha256& operator=(Sha256&&) = delete;
  ~Sha256();

  // Adds |data| to the digest.
  void Update(std::string_view data);
  // The digest of everything added, as 64 lower-case hexadecimal digits. Call once.
  Result<std::string> HexDigest();

 private:
  explicit Sha256(void* ctx) : ctx_(ctx) {}
  void* ctx_;  // EVP_MD_CTX*
};

}  // namespace base
