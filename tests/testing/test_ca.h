// A throwaway certificate authority for the TLS tests.
#pragma once

#include <string>

#include "testing/temp_dir.h"

namespace testing_support {

// A certificate authority in a temporary directory, and a server certificate it signed for
// 127.0.0.1, made with the openssl command. ok() is false when they could not be made.
class TestCA {
 public:
  TestCA();
  bool ok() const { return ok_; }
  std::string ca_file() const { return dir_.file("ca.pem"); }
  std::string cert() const { return dir_.file("cert.pem"); }
  std::string key() const { return dir_.file("key.pem"); }
  // A new directory holding the authority under its hashed name, as SSL_CERT_DIR expects.
  std::string HashedDir() const;

 private:
  TempDir dir_;
  bool ok_ = false;
};

}  // namespace testing_support
