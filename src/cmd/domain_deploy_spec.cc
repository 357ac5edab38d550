#include "cmd/domain_deploy_spec.h"

#include <string_view>

#include "base/utf8.h"

namespace cmd {
namespace {

// Places |m| under |key| in |parent| only when it holds at least one key: the builder never
// sends an empty mapping.
void setIfNotEmpty(base::Value& parent, const char* key, base::Value m) {
  if (!m.as_map().entries.empty()) parent.set(key, std::move(m));
}

}  // namespace

base::Value buildSpecFromFlags(const cli::Command& c, const deployFlags& f) {
  const cli::FlagSet& fs = c.LocalFlags();
  auto given = [&fs](std::string_view name) { return fs.Changed(name); };
  auto setString = [&given](base::Value& m, const char* flag, const char* key,
                            const std::string& v) {
    if (given(flag)) m.set(key, base::Value::String(v));
  };
  auto setInt = [&given](base::Value& m, const char* flag, const char* key, int64_t v) {
    if (given(flag)) m.set(key, base::Value::Int(v));
  };

  base::Value spec = base::Value::Map();
  setString(spec, "image", "image", f.image);
  setString(spec, "namespace", "namespace", f.namespace_);
  setString(spec, "hostname", "hostname", f.hostname);
  setString(spec, "ingress-class", "ingressClass", f.ingressClass);
  setInt(spec, "port", "port", f.port);
  setInt(spec, "service-port", "servicePort", f.servicePort);
  setInt(spec, "replicas", "replicas", f.replicas);
  if (given("env")) spec.set("env", parseEnvFlags(f.env));
  if (given("env-from-secret")) {
    base::Value list = base::Value::List();
    for (const std::string& s : f.envFromSecrets) list.as_list().push_back(base::Value::String(s));
    spec.set("envFromSecrets", std::move(list));
  }
  if (given("secret-ref")) spec.set("secretRefs", parseSecretRefFlags(f.secretRefs));

  base::Value limits = base::Value::Map(), requests = base::Value::Map();
  setString(limits, "memory-limit", "memory", f.memoryLimit);
  setString(limits, "cpu-limit", "cpu", f.cpuLimit);
  setString(requests, "memory-request", "memory", f.memoryRequest);
  setString(requests, "cpu-request", "cpu", f.cpuRequest);
  base::Value resources = base::Value::Map();
  setIfNotEmpty(resources, "limits", std::move(limits));
  setIfNotEmpty(resources, "requests", std::move(requests));
  setIfNotEmpty(spec, "resources", std::move(resources));

  base::Value storage = base::Value::Map();
  setString(storage, "storage-type", "type", f.storageType);
  setString(storage, "storage-size", "size", f.storageSize);
  setString(storage, "storage-mount", "mountPath", f.storageMount);
  setIfNotEmpty(spec, "storage", std::move(storage));

  // The flags can only ask for a database, never send create=false.
  if (given("create-database") && f.createDatabase) {
    base::Value database = base::Value::Map();
    database.set("create", base::Value::Bool(true));
    spec.set("database", std::move(database));
  }

  base::Value probes = base::Value::Map();
  if (given("no-probes") && f.probesDisabled) probes.set("enabled", base::Value::Bool(false));
  setString(probes, "probe-path", "path", f.probePath);
  setInt(probes, "probe-port", "port", f.probePort);
  setIfNotEmpty(spec, "probes", std::move(probes));
  return spec;
}

base::Value parseEnvFlags(const std::vector<std::string>& items) {
  base::Value list = base::Value::List();
  for (std::string_view item : items) {
    const size_t eq = item.find('=');
    const std::string_view name = base::TrimSpace(item.substr(0, eq));
    if (name.empty()) continue;
    base::Value entry = base::Value::Map();
    entry.set("name", base::Value::String(std::string(name)));
    entry.set("value", base::Value::String(
                           eq == std::string_view::npos ? "" : std::string(item.substr(eq + 1))));
    list.as_list().push_back(std::move(entry));
  }
  return list;
}

base::Value parseSecretRefFlags(const std::vector<std::string>& items) {
  base::Value list = base::Value::List();
  for (std::string_view item : items) {
    const size_t slash = item.find('/');
    const std::string_view ns = slash == std::string_view::npos ? "" : item.substr(0, slash);
    const std::string_view name = slash == std::string_view::npos ? item : item.substr(slash + 1);
    if (name.empty()) continue;
    base::Value ref = base::Value::Map();
    ref.set("name", base::Value::String(std::string(name)));
    if (!ns.empty()) ref.set("namespace", base::Value::String(std::string(ns)));
    list.as_list().push_back(std::move(ref));
  }
  return list;
}

}  // namespace cmd
