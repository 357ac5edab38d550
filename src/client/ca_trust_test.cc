#include "client/ca_trust.h"

#include <gtest/gtest.h>

#include <map>

#include "testing/file_io.h"
#include "testing/temp_dir.h"

namespace client {
namespace {

TEST(SystemTrust, HashedDirectoryInPlaceOfTheBundleAndTheVariablesInPlaceOfEither) {
  testing_support::TempDir hashed, plain;
  testing_support::WriteFile(hashed.file("5ad8a5d6.0"), "");
  testing_support::WriteFile(plain.file("ca-certificates.crt"), "");
  testing_support::WriteFile(plain.file("5ad8a5d6.pem"), "");
  const std::string bundle = "/etc/ssl/certs/ca-certificates.crt";
  using Env = std::map<std::string, std::string>;
  struct Case {
    Env env;
    std::string default_dir;
    TrustPaths want;
  } cases[] = {
      {{}, hashed.path(), {"", hashed.path()}},
      {{}, plain.path(), {bundle, ""}},
      {{}, hashed.path() + "/missing", {bundle, ""}},
      {{}, "", {bundle, ""}},
      {{{"SSL_CERT_FILE", "/my/ca.pem"}}, hashed.path(), {"/my/ca.pem", hashed.path()}},
      {{{"SSL_CERT_FILE", "/my/ca.pem"}}, plain.path(), {"/my/ca.pem", ""}},
      {{{"SSL_CERT_DIR", "/a:/b"}}, hashed.path(), {"", "/a:/b"}},
      {{{"SSL_CERT_DIR", "/a:/b"}}, plain.path(), {bundle, "/a:/b"}},
      {{{"SSL_CERT_FILE", "/f"}, {"SSL_CERT_DIR", "/d"}}, plain.path(), {"/f", "/d"}},
      {{{"SSL_CERT_FILE", ""}, {"SSL_CERT_DIR", ""}}, hashed.path(), {"", hashed.path()}},
  };
  for (const Case& c : cases) {
    auto getenv = [&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    TrustPaths got = SystemTrust(getenv, bundle, c.default_dir);
    EXPECT_EQ(got.file, c.want.file) << c.default_dir;
    EXPECT_EQ(got.dir, c.want.dir) << c.default_dir;
  }
}

}  // namespace
}  // namespace client
