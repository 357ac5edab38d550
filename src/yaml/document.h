// Reading the first document of a YAML text into a base::Value tree, with bounded work.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/value.h"

namespace yaml {

// The longest text ParseDocument reads (16 MiB): the parser handles a few MB a second, so
// this keeps a wrong file from stalling the program.
inline constexpr size_t kMaxTextBytes = 16u << 20;

// How scalars land in the tree.
enum class ScalarForm {
  kResolved,    // typed by the plain-scalar rules and tags (see yaml/scalar.h)
  kSourceText,  // every non-null scalar is the string written (!!binary still decoded)
};

// The first document of a YAML text.
struct Document {
  // Null when the document is absent (empty text, only comments, "---", null or "~"); otherwise
  // a map whose keys are strings (a key's source text; null keys are dropped).
  base::Value top;
  // The 1-based line of each entry of |top|, in the same order.
  std::vector<int> lines;
};

// Parses the first document of |text|; later documents are never looked at. Fails when |text| is
// longer than kMaxTextBytes and, with a cause naming the line, when the YAML is malformed (tab
// indentation, bad indentation, unclosed quotes), when the top level is not a mapping, on a
// duplicate key in any mapping, a non-scalar key, a tag that cannot apply, a bad merge ("<<" with a
// scalar), nesting deeper than the parser allows, or when alias expansion exceeds 1,000,000 nodes
// or 64 MiB of scalar bytes. Nested mappings keep their keys' types. Never throws.
base::Result<Document> ParseDocument(std::string_view text,
                                     ScalarForm form = ScalarForm::kResolved);

}  // namespace yaml
