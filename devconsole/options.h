// Command-line flags of oxlen-console-dev.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace devconsole {

struct DevOptions {
  std::string host = "127.0.0.1";  // always a loopback address
  int port = 8480;
  std::string data_file;  // empty: state lives in memory only
  int auto_approve = 0;
  std::string auto_user = "dev";
  std::string release_file;
  std::string release_version = "v9.9.9";
  int ready_after = 3;  // seconds
  int log_interval_ms = 500;
  std::string tls_cert, tls_key;  // hidden flags: both set, the server speaks https
  bool gzip = false;              // answer gzip to clients that accept it
  bool help = false;
};

// The --help text.
extern const char kUsage[];

// Parses the arguments after the program name ("--flag value" or "--flag=value"). Fails on an
// unknown flag, a missing or malformed value, or a --listen address that is not loopback.
base::Result<DevOptions> ParseOptions(const std::vector<std::string>& args);

// "http://HOST:PORT", with an IPv6 host in brackets; over https "https://localhost:PORT", the
// loopback name that a certificate for this server carries.
std::string BaseURL(const std::string& host, int port, bool tls = false);

}  // namespace devconsole
