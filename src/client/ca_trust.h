// Where TLS peers' certificates are checked against: the system's trusted certificates, found
// among the layouts distributions give them, with the standard variables that point elsewhere.
#pragma once

#include <string>

#include "base/result.h"
#include "client/proxy_env.h"

namespace client {

// What libcurl is told; an empty field is not used.
struct TrustPaths {
  std::string file;  // a bundle of certificates, all parsed for each new TLS connection
  std::string dir;   // hashed directories (colon-separated), where issuers are looked up as needed
};

// The trusted certificates: SSL_CERT_FILE and SSL_CERT_DIR (colon-separated directories) when
// set, each in place of the system store's file or directory (see FindSystemTrust). Only the
// types of the files they name are looked at, nothing is opened, so that a FIFO or a device can
// never hold up a request. Fails with "SSL_CERT_FILE /x is not a regular file", "SSL_CERT_FILE
// /x: no such file or directory", "SSL_CERT_DIR entry /x is not a directory" (an entry that does
// not exist is skipped), and, when neither variable is set and there is no system store, with
// "no trusted certificates found on this system; set SSL_CERT_FILE to a file of trusted
// certificates".
base::Result<TrustPaths> SystemTrust(const EnvLookup& getenv, const TrustPaths& built_in,
                                     const std::string& root = "");

// The system store: |built_in| (the locations libcurl was built with) where they exist, else the
// first found below |root| of the distributions' layouts: Debian, Ubuntu, Alpine and Arch
// (/etc/ssl/certs), RHEL, Fedora and Amazon Linux (/etc/pki/tls/certs/ca-bundle.crt,
// /etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem), openSUSE (/etc/ssl/ca-bundle.pem), Alpine
// and Arch (/etc/ssl/cert.pem). A layout's hashed directory, when it has one, is used in place of
// its bundle (the same certificates, without parsing them all). A bundle must be a regular file.
// Both fields are empty when nothing is found. Found once per process for each argument pair.
TrustPaths FindSystemTrust(const TrustPaths& built_in, const std::string& root);

}  // namespace client
