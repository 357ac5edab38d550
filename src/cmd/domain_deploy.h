// "domain deploy": the flag values it collects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cmd {

// The flag values of one "domain deploy" command, filled by its flag set while parsing. Which
// flags were actually given is asked of the flag set (Flag::changed), not of these fields.
struct deployFlags {
  std::string manifestPath;
  bool emit = false;
  std::string image;
  std::string namespace_;  // --namespace ("namespace" is a keyword)
  std::string hostname;
  std::string ingressClass;
  int64_t port = 0;
  int64_t servicePort = 0;
  int64_t replicas = 0;
  std::vector<std::string> envFromSecrets;
  std::vector<std::string> env;
  std::vector<std::string> secretRefs;
  std::string memoryLimit;
  std::string memoryRequest;
  std::string cpuLimit;
  std::string cpuRequest;
  std::string storageType;
  std::string storageSize;
  std::string storageMount;
  bool createDatabase = false;
  bool probesDisabled = false;
  std::string probePath;
  int64_t probePort = 0;
};

}  // namespace cmd
