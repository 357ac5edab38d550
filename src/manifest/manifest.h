// The deploy manifest file: a YAML mapping from which a spec and a name are taken.
#pragma once

#include <string>

#include "base/result.h"
#include "base/value.h"

namespace manifest {

// What a manifest file provides.
struct Manifest {
  // False for an empty file, or one holding only comments, "---" or a null: no spec at all.
  bool present = false;
  // The top-level "spec" when it is a mapping whose keys are all strings, else the whole top
  // level. Null when not present.
  base::Value spec;
  // metadata.name when metadata is a mapping and name a string (possibly empty); else empty.
  std::string name;
};

// Reads the manifest at |path| (first YAML document only). Fails with "read manifest: <cause>"
// when the file cannot be read, and "parse manifest: <cause>" when it is not valid YAML, its top
// level is not a mapping, or a mapping repeats a key (see yaml::ParseDocument).
base::Result<Manifest> ReadManifest(const std::string& path);

}  // namespace manifest
