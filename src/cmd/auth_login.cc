#include "cmd/auth_login.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/terminal_text.h"
#include "base/utf8.h"
#include "cmd/session.h"
#include "config/config.h"

namespace cmd {
namespace {

// The login command's flag values.
struct loginFlags {
  std::string label;
};

constexpr std::chrono::seconds kMaxLoginWait = std::chrono::minutes(15);
constexpr std::chrono::seconds kProfileTimeout(15);
// Bounds an absurd server interval so the duration arithmetic cannot overflow; any wait this
// long ends past the 15-minute deadline anyway.
constexpr int64_t kMaxIntervalSeconds = 24 * 60 * 60;

// The address is printed right after the server's, so it must not change where the joined
// address leads. After a server address the authority ends at "/", "?" or "#" (or at the end):
// what starts with one of them, or nothing, keeps the scheme, host and port. Anything else would
// lengthen them ("@elsewhere.example" makes the server's name the user of another host,
// ".elsewhere.example" another host, ":8443" another port). "//elsewhere.example" reads as an
// address of its own and browsers take a backslash for "/": both are refused too.
base::Error checkVerificationAddress(std::string_view rest) {
  const bool stays =
      rest.empty() || (std::string_view("/?#").find(rest[0]) != std::string_view::npos &&
                       !rest.starts_with("//") && rest.find('\\') == std::string_view::npos);
  if (stays) return base::Error();
  return base::errorf("the verification address " + base::GoQuote(rest) + " leads off the server");
}

// A token that would be saved must be one that later requests can send.
base::Error checkIssuedToken(std::string_view token) {
  if (token.empty()) return base::errorf("login failed: the server's answer holds no access token");
  if (const std::string_view why = client::TokenHeaderProblem(token); !why.empty()) {
    return base::errorf("login failed: the server issued a token that " + std::string(why));
  }
  return base::Error();
}

}  // namespace

base::Result<client::TokenResponse> pollForToken(const base::Context& ctx, const client::Client& c,
                                                 const client::DeviceStart& start,
                                                 std::string_view label, const base::Clock& clock,
                                                 const PollOptions& opts) {
  std::chrono::seconds interval(std::min(start.Interval, kMaxIntervalSeconds));
  if (interval < std::chrono::seconds(1)) interval = std::chrono::seconds(2);
  const base::Clock::TimePoint begin = clock.Now();
  const auto expires =
      std::chrono::seconds(std::min<int64_t>(start.ExpiresIn, kMaxLoginWait.count()));
  const base::Clock::TimePoint deadline =
      begin + std::min<std::chrono::seconds>(kMaxLoginWait, expires);
  for (;;) {
    if (base::Error e = ctx.Err()) return e;
    // A device code that expires at once (ExpiresIn 0) must end the login before any poll,
    // also when the clock has not moved.
    if (clock.Now() >= deadline) {
      return base::errorf("login timed out -- run `oxlen-console auth login` again");
    }
    auto token = c.PollDeviceToken(ctx, start.DeviceCode, label);
    if (token.ok()) return token;
    const base::Error& err = token.error();
    if (base::is(err, client::ErrAuthorizationPending())) {
      if (base::Error e = opts.sleep(ctx, interval)) return e;
      continue;
    }
    if (base::is(err, client::ErrAccessDenied())) {
      return base::errorf("login was denied in the browser");
    }
    return err;
  }
}

base::Error runAuthLogin(const base::Context& ctx, base::Writer& out, const Session& s,
                         const cli::Command& c, std::string_view label, const PollOptions& opts) {
  auto resolved = resolveServer(s);
  if (!resolved.ok()) return resolved.error();
  const std::string& server = resolved->server;
  config::Config cfg = std::move(resolved->config);

  // No token even when one is saved: the device flow must not carry an old credential.
  const client::Client anonymous = client::New(server, "");
  auto start = anonymous.StartDeviceFlow(ctx);
  if (!start.ok()) return base::wrap("start device flow", start.error());
  if (base::Error e = checkVerificationAddress(start->VerificationURIComplete)) {
    return base::wrap("start device flow", e);
  }

  if (base::Error e = out.Write(
          "First copy your one-time code: " + base::TerminalText(out, start->UserCode) +
          "\nThen open: " + base::TerminalText(out, server + start->VerificationURIComplete) +
          "\n\nWaiting for approval…\n")) {
    return e;
  }

  auto token = pollForToken(ctx, anonymous, *start, label, *s.clock, opts);
  if (!token.ok()) return token.error();
  if (base::Error e = checkIssuedToken(token->AccessToken)) return e;

  cfg.Server = server;
  cfg.Token = token->AccessToken;
  {
    const client::Client signed_in = client::New(server, cfg.Token);
    auto me = signed_in.Me(ctx.WithTimeout(kProfileTimeout));
    if (me.ok()) {
      cfg.Username = me->Username;
    } else {
      // The sign-in itself worked; a missing profile only costs the display name.
      base::Writer& err = c.ErrOrStderr();
      (void)err.Write("warning: couldn't fetch profile: " +
                      base::TerminalText(err, me.error().message()) + "\n");
    }
  }
  // The path is there: the configuration was loaded from it above.
  if (base::Error e = config::Save(*s.config_path, cfg)) return base::wrap("save config", e);

  const std::string days = std::to_string(token->ExpiresIn / 86400);
  if (!cfg.Username.empty()) {
    return out.Write("\n✓ Logged in as " + base::TerminalText(out, cfg.Username) +
                     " (token expires in " + days + " days)\n");
  }
  return out.Write("\n✓ Logged in (token expires in " + days + " days)\n");
}

std::unique_ptr<cli::Command> newAuthLoginCmd(const Session& s) {
  auto c = std::make_unique<cli::Command>(
      "login", "Log in via device-code flow",
      "Log in to the console by approving a short code in your browser.\n\nThe CLI starts a "
      "flow and prints a URL + an 8-character code. Open the URL\nin any browser where you're "
      "already signed into the console, confirm the\ncode, and the CLI receives a 30-day bearer "
      "token.");
  auto* opts = c->Own<loginFlags>();
  c->LocalFlags().StringVar(&opts->label, "label", "", "cli",
                            "identifier stored alongside the token (shown in token management)");
  c->run = [opts, &s](cli::Command& self, const std::vector<std::string>&) {
    return runAuthLogin(self.Context(), self.OutOrStdout(), s, self, opts->label);
  };
  return c;
}

}  // namespace cmd
