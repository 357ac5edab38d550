/*
 * Runs the openssl command in the temporary directory to make the key pairs and certificates.
 * HashedDir copies the ca.pem made by the constructor, so it needs ok() to be true.
 */
#include "testing/test_ca.h"

#include <cstdlib>

namespace testing_support {

TestCA::TestCA() {
  const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  // The authority comes first because the second request signs with its ca.pem and ca.key.
  const std::string cmd =
      "cd " + dir_.path() + " && openssl req -x509" + key +
      " -days 2 -subj /CN=oxlen-test-ca -keyout ca.key -out ca.pem" + " && openssl req -x509" +
      key + " -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1" +
      " -CA ca.pem -CAkey ca.key -keyout key.pem -out cert.pem" + " >/dev/null 2>&1";
  // The && chain makes one failed step enough to leave ok_ false.
  ok_ = std::system(cmd.c_str()) == 0;
}

std::string TestCA::HashedDir() const {
  const std::string dir = dir_.file("hashed");
  const std::string cmd = "mkdir -p " + dir + " && cp " + ca_file() + " " + dir +
                          " && openssl rehash " + dir + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0 ? dir : "";
}

}  // namespace testing_support
