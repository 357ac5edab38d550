// auth login: the device-code sign-in and its poll loop.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/context.h"
#include "base/io.h"
#include "base/result.h"
#include "cli/command.h"
#include "client/client.h"
#include "client/records.h"
#include "cmd/session.h"

namespace cmd {

// "auth login", running with the session |s|, which must outlive it.
std::unique_ptr<cli::Command> newAuthLoginCmd(const Session& s);

// Waits |d| or until |ctx| is done, whichever comes first; returns ctx's error when cut short.
using SleepFunc =
    std::function<base::Error(const base::Context& ctx, base::Context::Clock::duration d)>;

// The seam of the poll loop: the wait between polls.
struct PollOptions {
  SleepFunc sleep = [](const base::Context& ctx, base::Context::Clock::duration d) {
    return ctx.Sleep(d);
  };
};

// Polls PollDeviceToken until a token is issued: the first poll at once, then one every
// |start.Interval| seconds (2 when below 1) while the server answers 428, until the earlier of 15
// minutes and |start.ExpiresIn| seconds has passed by |clock| ("login timed out -- run
// `oxlen-console auth login` again"). 403 gives "login was denied in the browser"; other errors
// come back unchanged; a done |ctx| gives its error.
base::Result<client::TokenResponse> pollForToken(const base::Context& ctx, const client::Client& c,
                                                 const client::DeviceStart& start,
                                                 std::string_view label, const base::Clock& clock,
                                                 const PollOptions& opts = {});

// The whole login to the server of |s| (polling by its clock), warnings to |c|'s error stream:
// starts the flow, prints the code and address to |out|, polls, fetches the profile (a failure is a
// warning on c's error stream), saves server, token and user name, and prints the success line.
// Nothing is saved unless a usable token was issued; the token is never printed. A verification
// address that does not keep the server's scheme, host and port when appended to its address
// (anything but a path,
// "?query", "#fragment" or nothing; "//" and backslashes too) fails with "start device flow: the
// verification address ... leads off the server"; a token answer without a token, or with one that
// cannot stand in a header (client::TokenHeaderProblem), fails with "login failed: ...".
base::Error runAuthLogin(const base::Context& ctx, base::Writer& out, const Session& s,
                         const cli::Command& c, std::string_view label,
                         const PollOptions& opts = {});

}  // namespace cmd
