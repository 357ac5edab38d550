// How a YAML scalar's text becomes a typed value: the plain-scalar rules and the standard tags.
#pragma once

#include <string_view>

#include "base/result.h"
#include "base/value.h"

namespace yaml {

// How a scalar was written: plain (unquoted) or not (quoted, literal or folded block).
enum class ScalarStyle { kPlain, kQuoted };

// What a plain, untagged scalar means: null for "", ~, null, Null, NULL; a bool for the true and
// false forms in three capitalisations; an int, uint or float when the text reads as a number
// (underscores ignored, 0x/0o/0b and leading-0 octal, .inf and .nan forms); otherwise the string.
// Dates, base-60 forms and the older yes/no/on/off words stay strings.
base::Value ResolvePlainScalar(std::string_view text);

// True when |text| written as a plain scalar would read back as something other than this
// string: when ResolvePlainScalar gives another type, or older YAML readers would (see
// older_readers.h). A writer quotes such text.
bool PlainReadsAsNonString(std::string_view text);

// The value of a scalar with the parser's |tag|: "?" for untagged plain, "!" for untagged
// non-plain, or a full tag such as "tag:yaml.org,2002:int". Standard tags convert or fail
// ("cannot read \"abc\" as !!int"); !!binary gives the base64-decoded bytes; unknown tags act as
// if absent, so |style| decides between the plain rules and a string.
base::Result<base::Value> ResolveScalar(std::string_view tag, std::string_view text,
                                        ScalarStyle style);

// True when |tag| is the standard !!binary tag.
bool IsBinaryTag(std::string_view tag);

// True when |tag| is the standard !!merge tag (an untagged plain "<<" is a merge key as well).
bool IsMergeTag(std::string_view tag);

}  // namespace yaml
