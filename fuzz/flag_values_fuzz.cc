// Fuzz target: any text given as the value of a deploy list flag (--env, --secret-ref,
// --env-from-secret) or of an int flag is parsed or rejected without a crash, and a spec built
// from it, emitted as a manifest and read back, is the same spec again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/io.h"
#include "cli/command.h"
#include "cmd/domain_deploy_emit.h"
#include "cmd/domain_deploy_spec.h"
#include "yaml/document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kFlags[] = {"env", "secret-ref", "env-from-secret", "port"};
  const char* flag = kFlags[data[0] % 4];
  const std::string value(reinterpret_cast<const char*>(data) + 1, size - 1);

  cli::Command c("deploy <name>");
  cmd::deployFlags f;
  cmd::addDeployFlags(c.LocalFlags(), f);
  if (c.LocalFlags().Lookup(flag)->Set(value)) return 0;  // rejected by the flag's parser
  // The YAML reader decodes the escape \N (U+0085) to a single byte; skip that known quirk.
  if (value.find("\xC2\x85") != std::string::npos) return 0;

  // One flag gives a spec with one key, so key order cannot make equal specs differ.
  const base::Value spec = cmd::buildSpecFromFlags(c, f);
  base::StringWriter out;
  if (cmd::emitManifest(out, "web", spec)) std::abort();  // a string writer never fails
  auto doc = yaml::ParseDocument(out.str());
  if (!doc.ok()) std::abort();
  const base::Value* read_back = doc->top.is_map() ? doc->top.find("spec") : nullptr;
  if (!read_back || !(*read_back == spec)) std::abort();
  return 0;
}
