// "domain deploy": the flag values it collects and the upsert it runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/io.h"
#include "base/value.h"
#include "cli/command.h"
#include "cmd/session.h"

namespace cmd {

// "domain deploy", running with the session |s|, which must outlive it.
std::unique_ptr<cli::Command> newDomainDeployCmd(const Session& s);

// The flag values of one "domain deploy" command, filled by its flag set while parsing (the
// flags are declared in domain_deploy_spec.cc). Which flags were actually given is asked of the
// flag set (Flag::changed), not of these fields.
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

// The first requirement of a create that |spec| misses: "nothing to create: ..." for a null or
// empty spec, then a non-empty string "image", then a non-empty string "namespace".
base::Error validateCreateSpec(const base::Value& spec);

// "domain deploy <name>": takes the spec from the manifest (-f) or the flags of |c|, then either
// emits the resource (--emit; no config, login or request) or upserts by name: PATCH of an
// existing domain ("Updated <name> (id=<id>)"), or a checked create ("Created <name> (id=<id>)").
// Fails with "name required" for an empty name, the manifest's, login's, requests' or the
// emitter's errors, or the "nothing to update"/create-check texts.
base::Error runDomainDeploy(const base::Context& ctx, base::Writer& out, const Session& s,
                            const cli::Command& c, std::string_view name, const deployFlags& flags);

}  // namespace cmd
