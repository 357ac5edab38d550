// The JSON writer used for -o json and for request bodies.
#pragma once

#include "base/chunked_writer.h"
#include "base/io.h"
#include "base/value.h"

namespace json {

// Writes |v| as JSON to |w|. With |indent| the text has two spaces per level and ends with "\n";
// without it the text is compact with no trailing newline. Records (ordered maps) keep their
// field order, other maps are sorted by key bytes. <, >, &, U+2028 and U+2029 are escaped,
// invalid UTF-8 becomes \ufffd; when |w| is a terminal DEL and U+0080-U+009F are escaped too.
// Fails, writing nothing, for a map key that is not a string or a NaN/infinite number; otherwise
// returns the first error of |w|.
base::Error WriteJSON(base::Writer& w, const base::Value& v, bool indent);

// Writes a list exactly as WriteJSON(w, list, true) does, one element at a time, so that the
// list is never held whole. Not thread-safe.
class JSONListWriter {
 public:
  explicit JSONListWriter(base::Writer& w) : out_(w), terminal_(w.IsTerminal()) {}

  // Writes |item| as the next element. Fails, writing nothing of it, where WriteJSON would;
  // otherwise returns the first write error so far.
  base::Error Add(const base::Value& item);
  // Ends the list ("[]" when it has no element) and the text; returns the first write error.
  base::Error Finish();

 private:
  base::ChunkedWriter out_;
  bool terminal_;
  bool empty_ = true;
};

}  // namespace json
