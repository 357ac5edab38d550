#include "cmd/domain_deploy.h"

#include <memory>

#include "cmd/commands.h"

namespace cmd {
namespace {

// Registers the 23 flags in the order help and the agent document list them.
void addDeployFlags(cli::FlagSet& fs, deployFlags& f) {
  fs.StringVar(&f.manifestPath, "from-file", "f", "",
               "path to a YAML DomainDeployment spec (disables flag-based spec builders)");
  fs.BoolVar(&f.emit, "emit", "", false,
             "print the would-be CR YAML instead of posting to the console");
  fs.StringVar(&f.image, "image", "i", "", "container image (required in flag mode)");
  fs.StringVar(&f.namespace_, "namespace", "n", "", "target namespace");
  fs.StringVar(&f.hostname, "hostname", "", "", "ingress hostname (also enables ingress)");
  fs.StringVar(&f.ingressClass, "ingress-class", "", "",
               "ingress class (nginx, cloudflare-tunnel, ...)");
  fs.IntVar(&f.port, "port", "", 0, "container port");
  fs.IntVar(&f.servicePort, "service-port", "", 0, "Service port (defaults to --port)");
  fs.IntVar(&f.replicas, "replicas", "", 0, "replica count");
  fs.StringSliceVar(&f.env, "env", "", {}, "environment variable KEY=VAL (repeatable)");
  fs.StringSliceVar(&f.envFromSecrets, "env-from-secret", "", {},
                    "mount an entire secret as env; repeatable");
  fs.StringSliceVar(&f.secretRefs, "secret-ref", "", {},
                    "copy a secret from NS/NAME into the target namespace; repeatable");
  fs.StringVar(&f.memoryLimit, "memory-limit", "", "", "container memory limit (e.g. 1Gi)");
  fs.StringVar(&f.memoryRequest, "memory-request", "", "", "container memory request");
  fs.StringVar(&f.cpuLimit, "cpu-limit", "", "", "container CPU limit");
  fs.StringVar(&f.cpuRequest, "cpu-request", "", "", "container CPU request");
  fs.StringVar(&f.storageType, "storage-type", "", "", "emptyDir | pvc | hostPath");
  fs.StringVar(&f.storageSize, "storage-size", "", "", "PVC size, e.g. 10Gi (type=pvc only)");
  fs.StringVar(&f.storageMount, "storage-mount", "", "", "mount path inside the container");
  fs.BoolVar(&f.createDatabase, "create-database", "", false,
             "provision a per-domain Postgres database");
  fs.BoolVar(&f.probesDisabled, "no-probes", "", false, "disable HTTP liveness/readiness probes");
  fs.StringVar(&f.probePath, "probe-path", "", "",
               "HTTP path for liveness/readiness probes (default /healthz)");
  fs.IntVar(&f.probePort, "probe-port", "", 0,
            "port for liveness/readiness probes (defaults to --port)");
}

}  // namespace

std::unique_ptr<cli::Command> newDomainDeployCmd() {
  auto c = std::make_unique<cli::Command>(
      "deploy <name>", "Create or update a domain (upsert)",
      "Create a new DomainDeployment or partially update an existing one.\n\nThe <name> is the "
      "domain's metadata.name; it's the stable handle for\nchild resource names (<name>-config, "
      "<name>-files, ...). An existing\ndomain with the same name is PATCHed; otherwise a new one "
      "is created.\n\nUse -f/--from-file to supply a full CR spec in YAML (escape hatch "
      "for\nshapes the flags don't cover -- sidecars, affinity, raw volumes). In\nthat mode the "
      "flag spec-builders are ignored except --emit.\n\n--emit prints the would-be CR YAML to "
      "stdout and skips the API call --\nuseful for committing the CR to a Fleet-managed git "
      "path.");
  c->exact_args = 1;
  auto* opts = c->Own<deployFlags>();
  addDeployFlags(c->LocalFlags(), *opts);
  c->run = [](cli::Command& self, const std::vector<std::string>&) {
    return notAvailableYet(self);
  };
  return c;
}

}  // namespace cmd
