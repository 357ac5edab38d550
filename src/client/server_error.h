// Turning a failure response of the console into an error value.
#pragma once

#include <string_view>

#include "base/error.h"
#include "base/io.h"

namespace client {

// The most of an error body that is read.
inline constexpr size_t kServerErrorLimit = 4096;

// Reads at most 4096 bytes of |body| (a read error ends the reading; what came is used) and
// returns "<status>: <message>" when they are a JSON object whose "error" member is a non-empty
// text, |status| alone when nothing was read, else "<status>: <bytes, white space trimmed>".
// Stops reading as soon as the bytes read so far are such an object. Does not close |body|.
base::Error readServerError(std::string_view status, base::Reader& body);

}  // namespace client
