#include "cmd/domain_deploy_spec.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <type_traits>
#include <variant>

#include "base/utf8.h"

namespace cmd {
namespace {

// The field of deployFlags a flag is bound to; its type decides the flag's type.
using DeployField = std::variant<std::string deployFlags::*, int64_t deployFlags::*,
                                 bool deployFlags::*, std::vector<std::string> deployFlags::*>;

// How the value of a given flag becomes its spec entry.
enum class Lands {
  kNowhere,      // not a spec flag
  kAsIs,         // the value unchanged: a string, an integer, a bool or a list of strings
  kEnvEntries,   // parseEnvFlags of the items
  kSecretRefs,   // parseSecretRefFlags of the items
  kTrueAsTrue,   // only true lands, as true: the flags never send false
  kTrueAsFalse,  // only true lands, as false: a "no-" switch never sends true
};

// One deploy flag: how it is declared and where its value goes in the domain's spec.
struct DeployFlag {
  const char* name;
  const char* shorthand;
  DeployField field;
  const char* usage;
  const char* spec_path;  // "." between the keys of nested maps; "" for none
  Lands lands;
  bool path_value = false;  // the value names a file
  std::vector<std::string> completions = {};
};

// The order here is the order help and the agent document list the flags in. Nested maps are
// made when their first key lands, so none is ever sent empty.
const std::vector<DeployFlag>& deployFlagTable() {
  static const std::vector<DeployFlag> table = {
      {"from-file", "f", &deployFlags::manifestPath,
       "path to a YAML DomainDeployment spec (disables flag-based spec builders)", "",
       Lands::kNowhere, true},
      {"emit", "", &deployFlags::emit,
       "print the would-be CR YAML instead of posting to the console", "", Lands::kNowhere},
      {"image", "i", &deployFlags::image, "container image (required in flag mode)", "image",
       Lands::kAsIs},
      {"namespace", "n", &deployFlags::namespace_, "target namespace", "namespace", Lands::kAsIs},
      {"hostname", "", &deployFlags::hostname, "ingress hostname (also enables ingress)",
       "hostname", Lands::kAsIs},
      {"ingress-class", "", &deployFlags::ingressClass,
       "ingress class (nginx, cloudflare-tunnel, ...)", "ingressClass", Lands::kAsIs},
      {"port", "", &deployFlags::port, "container port", "port", Lands::kAsIs},
      {"service-port", "", &deployFlags::servicePort, "Service port (defaults to --port)",
       "servicePort", Lands::kAsIs},
      {"replicas", "", &deployFlags::replicas, "replica count", "replicas", Lands::kAsIs},
      {"env", "", &deployFlags::env, "environment variable KEY=VAL (repeatable)", "env",
       Lands::kEnvEntries},
      {"env-from-secret", "", &deployFlags::envFromSecrets,
       "mount an entire secret as env; repeatable", "envFromSecrets", Lands::kAsIs},
      {"secret-ref", "", &deployFlags::secretRefs,
       "copy a secret from NS/NAME into the target namespace; repeatable", "secretRefs",
       Lands::kSecretRefs},
      {"memory-limit", "", &deployFlags::memoryLimit, "container memory limit (e.g. 1Gi)",
       "resources.limits.memory", Lands::kAsIs},
      {"memory-request", "", &deployFlags::memoryRequest, "container memory request",
       "resources.requests.memory", Lands::kAsIs},
      {"cpu-limit", "", &deployFlags::cpuLimit, "container CPU limit", "resources.limits.cpu",
       Lands::kAsIs},
      {"cpu-request", "", &deployFlags::cpuRequest, "container CPU request",
       "resources.requests.cpu", Lands::kAsIs},
      {"storage-type",
       "",
       &deployFlags::storageType,
       "emptyDir | pvc | hostPath",
       "storage.type",
       Lands::kAsIs,
       false,
       {"emptyDir", "pvc", "hostPath"}},
      {"storage-size", "", &deployFlags::storageSize, "PVC size, e.g. 10Gi (type=pvc only)",
       "storage.size", Lands::kAsIs},
      {"storage-mount", "", &deployFlags::storageMount, "mount path inside the container",
       "storage.mountPath", Lands::kAsIs},
      {"create-database", "", &deployFlags::createDatabase,
       "provision a per-domain Postgres database", "database.create", Lands::kTrueAsTrue},
      {"no-probes", "", &deployFlags::probesDisabled, "disable HTTP liveness/readiness probes",
       "probes.enabled", Lands::kTrueAsFalse},
      {"probe-path", "", &deployFlags::probePath,
       "HTTP path for liveness/readiness probes (default /healthz)", "probes.path", Lands::kAsIs},
      {"probe-port", "", &deployFlags::probePort,
       "port for liveness/readiness probes (defaults to --port)", "probes.port", Lands::kAsIs},
  };
  return table;
}

// Registers |row| on |fs| bound to its field of |f|, with its zero value as the default.
cli::Flag* declare(cli::FlagSet& fs, deployFlags& f, const DeployFlag& row) {
  return std::visit(
      [&](auto member) -> cli::Flag* {
        auto* p = &(f.*member);
        using T = std::remove_pointer_t<decltype(p)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return fs.StringVar(p, row.name, row.shorthand, "", row.usage);
        } else if constexpr (std::is_same_v<T, int64_t>) {
          return fs.IntVar(p, row.name, row.shorthand, 0, row.usage);
        } else if constexpr (std::is_same_v<T, bool>) {
          return fs.BoolVar(p, row.name, row.shorthand, false, row.usage);
        } else {
          return fs.StringSliceVar(p, row.name, row.shorthand, {}, row.usage);
        }
      },
      row.field);
}

// The value of |row|'s field in |f| as a tree value.
base::Value fieldValue(const deployFlags& f, const DeployFlag& row) {
  return std::visit(
      [&](auto member) {
        const auto& v = f.*member;
        using T = std::remove_cvref_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return base::Value::String(v);
        } else if constexpr (std::is_same_v<T, int64_t>) {
          return base::Value::Int(v);
        } else if constexpr (std::is_same_v<T, bool>) {
          return base::Value::Bool(v);
        } else {
          base::Value list = base::Value::List();
          for (const std::string& s : v) list.as_list().push_back(base::Value::String(s));
          return list;
        }
      },
      row.field);
}

// What a given flag puts into the domain's spec, or null for nothing: a flag the spec has no
// place for, or a switch that is false.
base::Value landingValue(const deployFlags& f, const DeployFlag& row) {
  const auto items = [&]() -> const std::vector<std::string>& {
    return f.*std::get<std::vector<std::string> deployFlags::*>(row.field);
  };
  const auto on = [&] { return f.*std::get<bool deployFlags::*>(row.field); };
  switch (row.lands) {
    case Lands::kNowhere:
      return base::Value();
    case Lands::kAsIs:
      return fieldValue(f, row);
    case Lands::kEnvEntries:
      return parseEnvFlags(items());
    case Lands::kSecretRefs:
      return parseSecretRefFlags(items());
    case Lands::kTrueAsTrue:
      return on() ? base::Value::Bool(true) : base::Value();
    case Lands::kTrueAsFalse:
      return on() ? base::Value::Bool(false) : base::Value();
  }
  return base::Value();
}

// Sets |v| at the dotted |path| under |spec|, making the maps on the way that are missing.
void setAt(base::Value& spec, std::string_view path, base::Value v) {
  base::Value* m = &spec;
  for (size_t dot = path.find('.'); dot != std::string_view::npos; dot = path.find('.')) {
    const std::string_view key = path.substr(0, dot);
    if (!m->find(key)) m->set(std::string(key), base::Value::Map());
    m = m->find(key);
    path.remove_prefix(dot + 1);
  }
  m->set(std::string(path), std::move(v));
}

}  // namespace

void addDeployFlags(cli::FlagSet& fs, deployFlags& f) {
  if (!fs.empty()) std::abort();  // buildSpecFromFlags pairs rows and flags by position
  for (const DeployFlag& row : deployFlagTable()) {
    cli::Flag* flag = declare(fs, f, row);
    flag->path_value = row.path_value;
    flag->completions = row.completions;
  }
}

base::Value buildSpecFromFlags(const cli::Command& c, const deployFlags& f) {
  const auto& declared = c.LocalFlags().flags();
  const auto& table = deployFlagTable();
  base::Value spec = base::Value::Map();
  for (size_t i = 0; i < table.size(); ++i) {
    // "Given" is the flag set's changed mark; the value is taken even when empty or zero.
    if (!declared[i]->changed) continue;
    base::Value v = landingValue(f, table[i]);
    if (!v.is_null()) setAt(spec, table[i].spec_path, std::move(v));
  }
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
