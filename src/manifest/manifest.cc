/*
 * Reads one file in a single pass: a size-bounded read, a parse, then the name and the spec taken
 * out of the top-level mapping. The name is copied first, because taking the spec moves part or
 * all of the parsed document away.
 */
#include "manifest/manifest.h"

#include <algorithm>

#include "base/tempfile.h"
#include "yaml/document.h"

namespace manifest {
namespace {

// |v| must be a mapping. An empty one passes, so `spec: {}` is taken as the spec.
bool HasOnlyStringKeys(const base::Value& v) {
  return std::all_of(v.as_map().entries.begin(), v.as_map().entries.end(),
                     [](const auto& e) { return e.first.is_string(); });
}

}  // namespace

base::Result<Manifest> ReadManifest(const std::string& path) {
  // One byte over the parser's limit is enough for it to refuse the file.
  auto text = base::ReadFile(path, nullptr, yaml::kMaxTextBytes + 1);
  if (!text.ok()) return base::wrap("read manifest", text.error());
  auto doc = yaml::ParseDocument(*text);
  if (!doc.ok()) return base::wrap("parse manifest", doc.error());

  Manifest m;
  base::Value& top = doc->top;
  if (top.is_null()) return m;
  m.present = true;
  if (const base::Value* meta = top.find("metadata"); meta != nullptr && meta->is_map()) {
    if (const base::Value* name = meta->find("name"); name != nullptr && name->is_string()) {
      m.name = name->as_string();
    }
  }
  base::Value* spec = top.find("spec");
  if (spec != nullptr && spec->is_map() && HasOnlyStringKeys(*spec)) {
    m.spec = std::move(*spec);
  } else {
    // Nothing was moved out of |top| in this branch, so the spec keeps every key, "metadata" and
    // the unusable "spec" included.
    m.spec = std::move(top);
  }
  return m;
}

}  // namespace manifest
