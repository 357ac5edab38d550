// Fuzz target: any bytes given to the manifest and config YAML reader end in a value or an error,
// never a crash, and an accepted document is a string-keyed mapping the writers can print.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/io.h"
#include "json/json_writer.h"
#include "yaml/document.h"
#include "yaml/yaml_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (auto form : {yaml::ScalarForm::kResolved, yaml::ScalarForm::kSourceText}) {
    auto doc = yaml::ParseDocument(text, form);
    if (!doc.ok()) continue;
    const base::Value& top = doc->top;
    if (top.is_null()) continue;
    if (!top.is_map() || doc->lines.size() != top.as_map().entries.size()) std::abort();
    for (const auto& [key, value] : top.as_map().entries) {
      if (!key.is_string()) std::abort();
    }
    base::StringWriter out;
    if (yaml::WriteYAML(out, top)) std::abort();  // a string writer never fails
    (void)json::WriteJSON(out, top, false);       // may refuse non-string keys or NaN
  }
  return 0;
}
