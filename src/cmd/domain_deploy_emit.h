// "domain deploy --emit": the would-be DomainDeployment resource as YAML.
#pragma once

#include <string_view>

#include "base/error.h"
#include "base/io.h"
#include "base/value.h"

namespace cmd {

// The apiVersion of emitted resources: the build's API group followed by "/v1alpha1".
std::string_view deploymentAPIVersion();

// Writes {apiVersion, kind: DomainDeployment, metadata: {name}, spec} to |out| as one YAML
// document with sorted keys; a null |spec| is written as {}. Returns the writer's error.
base::Error emitManifest(base::Writer& out, std::string_view name, const base::Value& spec);

}  // namespace cmd
