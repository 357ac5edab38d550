// Where TLS peers' certificates are checked against: the system's trusted certificates, with the
// standard variables that point elsewhere.
#pragma once

#include <string>

#include "client/proxy_env.h"

namespace client {

// What libcurl is told; an empty field is not used.
struct TrustPaths {
  std::string file;  // a bundle of certificates, all parsed for each new TLS connection
  std::string dir;   // a hashed directory, where issuers are looked up only as needed
};

// The trusted certificates: SSL_CERT_FILE and SSL_CERT_DIR (colon-separated directories) when
// set, each in place of its default. The defaults are |default_dir|, when it holds hashed
// certificate names, in place of the bundle |default_file| (the same certificates, without
// parsing them all); else |default_file|. Both are empty only when there is no source at all, and
// then no peer is trusted.
TrustPaths SystemTrust(const EnvLookup& getenv, const std::string& default_file,
                       const std::string& default_dir);

// True when |dir| holds at least one hashed certificate name ("5ad8a5d6.0"). The answer for one
// directory is computed once per process.
bool IsHashedCertDir(const std::string& dir);

}  // namespace client
