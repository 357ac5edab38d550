/*
 * Computes SHA-256 through a table of libcrypto function pointers, either linked in or looked up
 * at run time. Sha256::New fetches the table, creates a context and starts the digest; Update
 * feeds it, HexDigest finishes it and the destructor frees the context. A Sha256 exists only after
 * New has found the table, so the other methods use Api() without a null check.
 */
#include "base/sha256.h"

#include <openssl/evp.h>

#ifdef OXLEN_STATIC_OPENSSL
#include <openssl/crypto.h>
#else
#include <dlfcn.h>
#endif

namespace base {
namespace {

// The few libcrypto functions the digest needs, resolved once.
struct CryptoApi {
  // decltype only names the types, so the run-time variant needs the OpenSSL headers but no link
  // to libcrypto.
  decltype(&EVP_MD_CTX_new) ctx_new;
  decltype(&EVP_MD_CTX_free) ctx_free;
  decltype(&EVP_sha256) sha256;
  decltype(&EVP_DigestInit_ex) init;
  decltype(&EVP_DigestUpdate) update;
  decltype(&EVP_DigestFinal_ex) final;
};

#ifdef OXLEN_STATIC_OPENSSL
// The release build links its own libcrypto, which never reads the host's openssl.cnf (written
// for the host's OpenSSL).
const CryptoApi* Api() {
  static const CryptoApi* api = []() -> const CryptoApi* {
    // Comes before the digest calls, because OpenSSL otherwise initialises itself with the default
    // configuration on first use.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
    static const CryptoApi a = {&EVP_MD_CTX_new,    &EVP_MD_CTX_free,  &EVP_sha256,
                                &EVP_DigestInit_ex, &EVP_DigestUpdate, &EVP_DigestFinal_ex};
    return &a;
  }();
  return api;
}
#else
const CryptoApi* Api() {
  // The static is initialised once, even with several threads. A failed load is remembered as null
  // and not tried again.
  static const CryptoApi* api = []() -> const CryptoApi* {
    // The handle is never closed, as the table keeps pointing into the library.
    void* lib = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return nullptr;
    static CryptoApi a;
    a.ctx_new = reinterpret_cast<decltype(a.ctx_new)>(dlsym(lib, "EVP_MD_CTX_new"));
    a.ctx_free = reinterpret_cast<decltype(a.ctx_free)>(dlsym(lib, "EVP_MD_CTX_free"));
    a.sha256 = reinterpret_cast<decltype(a.sha256)>(dlsym(lib, "EVP_sha256"));
    a.init = reinterpret_cast<decltype(a.init)>(dlsym(lib, "EVP_DigestInit_ex"));
    a.update = reinterpret_cast<decltype(a.update)>(dlsym(lib, "EVP_DigestUpdate"));
    a.final = reinterpret_cast<decltype(a.final)>(dlsym(lib, "EVP_DigestFinal_ex"));
    if (!a.ctx_new || !a.ctx_free || !a.sha256 || !a.init || !a.update || !a.final) return nullptr;
    return &a;
  }();
  return api;
}
#endif

}  // namespace

Result<Sha256> Sha256::New() {
  const CryptoApi* api = Api();
  if (api == nullptr) return Error::New("sha256: cannot load libcrypto.so.3");
  EVP_MD_CTX* ctx = api->ctx_new();
  // The context may be missing or merely unstarted here, so it is freed only when it was created.
  if (ctx == nullptr || api->init(ctx, api->sha256(), nullptr) != 1) {
    if (ctx) api->ctx_free(ctx);
    return Error::New("sha256: cannot start the digest");
  }
  return Sha256(ctx);
}

Sha256::~Sha256() {
  // A moved-from digest has a null context and nothing to free.
  if (ctx_) Api()->ctx_free(static_cast<EVP_MD_CTX*>(ctx_));
}

void Sha256::Update(std::string_view data) {
  Api()->update(static_cast<EVP_MD_CTX*>(ctx_), data.data(), data.size());
}

Result<std::string> Sha256::HexDigest() {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (Api()->final(static_cast<EVP_MD_CTX*>(ctx_), md, &n) != 1) {
    return Error::New("sha256: cannot finish the digest");
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < n; ++i) {
    // High half first: byte 0xba becomes "ba", so 32 bytes give 64 digits.
    out += kDigits[md[i] >> 4];
    out += kDigits[md[i] & 0xf];
  }
  return out;
}

}  // namespace base
