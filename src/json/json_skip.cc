/*
 * Walks one value with an explicit stack of open containers instead of recursion. A pass consumes
 * a scalar or opens a container, then advances to the next element or key, popping finished
 * containers, and returns once the stack is empty. Decoder errors end the walk at once, whereas a
 * number out of range is recorded through SetTypeError and the walk continues.
 */
#include "json/json_skip.h"

#include <string>
#include <vector>

namespace json {

base::Error SkipGenericValue(JSONDecoder& d, std::string_view field) {
  // The open containers, innermost last; a map remembers the key of the member being read.
  struct Frame {
    bool map;
    std::string key;
  };
  std::vector<Frame> stack;
  std::string literal;
  JSONKind kind;
  if (base::Error err = d.Peek(&kind)) return err;
  for (;;) {
    base::Error err;
    switch (kind) {
      case JSONKind::kNull:
        err = d.ReadNull();
        break;
      case JSONKind::kBool:
        err = d.ReadBool(nullptr);
        break;
      case JSONKind::kString:
        err = d.ReadString(nullptr);
        break;
      case JSONKind::kNumber: {
        if ((err = d.ReadNumber(&literal))) break;
        double x;
        if (!ParseJSONFloat(literal, &x)) {
          std::string path(field);
          // Lists add nothing to the path: with field "spec", {"a": [{"c": 1e400}]} reports
          // spec.a.c.
          for (const Frame& f : stack) {
            if (!f.map) continue;
            if (!path.empty()) path += '.';
            path += f.key;
          }
          d.SetTypeError("number " + literal, path, "float64");
        }
        break;
      }
      case JSONKind::kArray:
        if (!(err = d.BeginArray())) stack.push_back(Frame{false, {}});
        break;
      case JSONKind::kObject:
        if (!(err = d.BeginObject())) stack.push_back(Frame{true, {}});
        break;
    }
    if (err) return err;
    // Step to the next value, closing finished containers on the way.
    for (;;) {
      if (stack.empty()) return {};
      Frame& top = stack.back();
      bool more;
      // The key goes straight into the frame, so it is there if the member's value, or one nested
      // in it, needs a path.
      err = top.map ? d.NextKey(&more, &top.key) : d.NextElement(&more);
      if (err) return err;
      if (more) break;
      stack.pop_back();
    }
    if (base::Error err = d.Peek(&kind)) return err;
  }
}

}  // namespace json
