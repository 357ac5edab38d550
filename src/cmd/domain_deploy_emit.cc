#include "cmd/domain_deploy_emit.h"

#include <string>

#include "yaml/yaml_writer.h"

namespace cmd {

std::string_view deploymentAPIVersion() { return OXLEN_API_GROUP "/v1alpha1"; }

base::Error emitManifest(base::Writer& out, std::string_view name, const base::Value& spec) {
  // A plain (unordered) map: the writer sorts its keys, which gives the resource's usual order.
  base::Value metadata = base::Value::Map();
  metadata.set("name", base::Value::String(std::string(name)));
  base::Value resource = base::Value::Map();
  resource.set("apiVersion", base::Value::String(std::string(deploymentAPIVersion())));
  resource.set("kind", base::Value::String("DomainDeployment"));
  resource.set("metadata", std::move(metadata));
  resource.set("spec", spec.is_null() ? base::Value::Map() : spec);
  return yaml::WriteYAML(out, resource);
}

}  // namespace cmd
