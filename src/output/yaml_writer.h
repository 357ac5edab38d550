// The YAML writer used for -o yaml, emitted manifests and the configuration file.
#pragma once

#include "base/io.h"
#include "base/value.h"

namespace output {

// Writes |v| to |w| as one block-style YAML document ending with "\n": no "---", no folding,
// |indent| spaces per nesting level, 2 to 9 (others mean 2); lists under a key are indented one
// level too. Records keep their field order, other maps are sorted by YAMLKeyLess. Strings are
// written so that they read back as the same string. Returns the first error of |w|.
base::Error WriteYAML(base::Writer& w, const base::Value& v, int indent = 2);

}  // namespace output
