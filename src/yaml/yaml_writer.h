// The YAML writer used for -o yaml, emitted manifests and the configuration file.
#pragma once

#include "base/chunked_writer.h"
#include "base/io.h"
#include "base/value.h"

namespace yaml {

// Writes |v| to |w| as one block-style YAML document ending with "\n": no "---", no folding,
// |indent| spaces per nesting level, 2 to 9 (others mean 2); lists under a key are indented one
// level too. Records keep their field order, other maps are sorted by YAMLKeyLess. Strings are
// written so that they read back as the same string. Returns the first error of |w|.
base::Error WriteYAML(base::Writer& w, const base::Value& v, int indent = 2);

// Writes a list exactly as WriteYAML(w, list) does, one item at a time, so that the list is
// never held whole. Not thread-safe.
class YAMLListWriter {
 public:
  explicit YAMLListWriter(base::Writer& w) : out_(w) {}

  // Writes |item| as the next item; returns the first write error so far.
  base::Error Add(const base::Value& item);
  // Ends the document ("[]" when the list has no item); returns the first write error.
  base::Error Finish();

 private:
  base::ChunkedWriter out_;
  bool empty_ = true;
};

}  // namespace yaml
