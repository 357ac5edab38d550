// domain delete: removes a domain after the user confirms.
#pragma once

#include <memory>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "base/io.h"
#include "base/result.h"
#include "cli/command.h"
#include "cmd/session.h"

namespace cmd {

// "domain delete", running with the session |s|, which must outlive it.
std::unique_ptr<cli::Command> newDomainDeleteCmd(const Session& s);

// Writes |prompt| to |out| (a failed write is ignored) and reads one line from |in|; true when
// the trimmed, lower-cased line is "y" or "yes". End of input is no; read errors are returned.
// However long the line, memory stays a few bytes: blanks around the answer are skipped, and
// reading stops at the first byte after which the line can no longer be yes.
base::Result<bool> confirm(base::Writer& out, base::Reader& in, std::string_view prompt);

// Fetches the domain (also with |yes|), asks unless |yes|, deletes it and writes "Deleting <name>
// (id=<id>)…". A declined prompt writes "Aborted." and succeeds. Those lines are written on a
// best-effort basis: their write errors do not fail the command.
base::Error runDomainDelete(const base::Context& ctx, base::Writer& out, base::Reader& in,
                            const Session& s, std::string_view id, bool yes);

}  // namespace cmd
