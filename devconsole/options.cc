/*
 * Turns the command line into a DevOptions value. Flags that take a value sit in a map from name
 * to setter; the loop in ParseOptions splits off the name, finds the value and calls the setter,
 * and the first error ends the parse. --help and --gzip are handled before the lookup. --listen
 * has a parser of its own that lets through only loopback addresses, and BaseURL forms the URL for
 * a host and port.
 */
#include "devconsole/options.h"

#include <arpa/inet.h>

#include <charconv>
#include <functional>
#include <map>

namespace devconsole {

// The defaults quoted here are plain text, so a changed default has to be changed here as well.
const char kUsage[] = R"(Usage: oxlen-console-dev [flags]

A stand-in console server for trying oxlen-console on one machine. It listens on a loopback
address only, keeps its state in memory (and in --data FILE when given) and serves the device
sign-in, the domain API, generated logs and one CLI release.

Flags:
  --listen HOST:PORT       loopback address to listen on (default 127.0.0.1:8480; port 0 picks
                           a free port). The first line on stdout is "listening on http://HOST:PORT".
  --data FILE              load users, tokens and domains from FILE and save them there (JSON,
                           replaced atomically) after every change and on exit
  --auto-approve N         approve each device code at its Nth poll, which receives the token
                           (default 0: wait for Approve/Deny on the /device page)
  --auto-user NAME         user of auto-approved sign-ins (default "dev"; "dev" is an admin,
                           others are members)
  --release-file PATH      binary published by /api/v1/cli/latest as linux/amd64 and served by
                           /api/v1/cli/download/linux-amd64; read and hashed at start (default:
                           none, both answer 404)
  --release-version TEXT   version of that release (default "v9.9.9")
  --ready-after SECONDS    how long a new or changed domain stays Pending before Running
                           (default 3)
  --log-interval-ms MS     pause between lines of a followed log stream (default 500)
  --gzip                   answer gzip-compressed bodies to clients that accept them (a
                           followed log stream flushed line by line)
  --help                   show this text

Sign-in: POST /api/auth/device hands out a code valid for 600 s and the page /device?code=CODE
with Approve and Deny buttons. Tokens are valid for 30 days.
Logs: containers "domain" (default) and "sidecar"; tail (default 100, at most 10000), since (30s,
5m, 1h), previous (the crashed instance, with its trace) and follow=true (a chunked stream).
SIGINT or SIGTERM stops the server; the data file is saved first.
)";

namespace {

base::Error ParseInt(const std::string& flag, const std::string& text, int min, int* out) {
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The number must fill the whole text: "", "5x" and " 5" fail, and so does a value too large for
  // an int. |out| is written only on success.
  if (ec != std::errc() || end != text.data() + text.size() || v < min) {
    return base::errorf("invalid value \"" + text + "\" for " + flag +
                        ": want an integer >= " + std::to_string(min));
  }
  *out = v;
  return base::Error();
}

bool IsLoopback(const std::string& host) {
  in_addr v4{};
  // In host order the top byte is the first number of the address, so all of 127.x.x.x passes:
  // 0x7f000001 >> 24 is 127.
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

base::Error ParseListen(const std::string& text, DevOptions* o) {
  // The last colon separates the port, since an IPv6 host has colons of its own: "[::1]:8480"
  // splits into "[::1]" and "8480".
  size_t colon = text.rfind(':');
  if (colon == std::string::npos)
    return base::errorf("invalid --listen \"" + text + "\": want HOST:PORT");
  std::string host = text.substr(0, colon);
  // inet_pton wants the bare address, without the brackets.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  // IsLoopback reads numeric addresses and resolves no names, so this one name is replaced before
  // the check.
  if (host == "localhost") host = "127.0.0.1";
  if (!IsLoopback(host)) {
    return base::errorf("refusing to listen on \"" + host +
                        "\": only loopback addresses are allowed");
  }
  int port = 0;
  if (base::Error err = ParseInt("--listen port", text.substr(colon + 1), 0, &port)) return err;
  if (port > 65535) return base::errorf("invalid --listen port " + std::to_string(port));
  // Host and port are stored only after both have passed their checks.
  o->host = host;
  o->port = port;
  return base::Error();
}

}  // namespace

std::string BaseURL(const std::string& host, int port, bool tls) {
  // Under TLS the URL names localhost whatever |host| is, so that is the name a client checks the
  // certificate against.
  if (tls) return "https://localhost:" + std::to_string(port);
  // An IPv6 address needs brackets in a URL, or its colons would run into the port: ::1 is written
  // as [::1].
  bool v6 = host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

base::Result<DevOptions> ParseOptions(const std::vector<std::string>& args) {
  DevOptions o;
  using Setter = std::function<base::Error(const std::string&)>;
  // The setters write through pointers into |o|, so a repeated flag keeps its last value.
  auto text = [](std::string* dst) {
    return Setter([dst](const std::string& v) {
      *dst = v;
      return base::Error();
    });
  };
  auto number = [](const char* flag, int min, int* dst) {
    // Captured by value, because these parameters are gone by the time the setter runs.
    return Setter([=](const std::string& v) { return ParseInt(flag, v, min, dst); });
  };
  const std::map<std::string, Setter> flags = {
      {"--listen", [&](const std::string& v) { return ParseListen(v, &o); }},
      {"--data", text(&o.data_file)},
      {"--auto-approve", number("--auto-approve", 0, &o.auto_approve)},
      {"--auto-user", text(&o.auto_user)},
      {"--release-file", text(&o.release_file)},
      {"--release-version", text(&o.release_version)},
      {"--ready-after", number("--ready-after", 0, &o.ready_after)},
      {"--log-interval-ms", number("--log-interval-ms", 1, &o.log_interval_ms)},
      // Not in the help: the release tests' https console.
      {"--tls-cert", text(&o.tls_cert)},
      {"--tls-key", text(&o.tls_key)},
  };
  for (size_t i = 0; i < args.size(); i++) {
    std::string name = args[i], value;
    bool has_value = false;
    // Splits at the first "=", so "--data=a=b" gives the value "a=b". |has_value| tells "--data=",
    // an empty value, from "--data", which takes the next argument.
    if (size_t eq = name.find('='); eq != std::string::npos && name.starts_with("--")) {
      value = name.substr(eq + 1);
      name.resize(eq);
      has_value = true;
    }
    if ((name == "--help" || name == "-h") && !has_value) {
      // Parsing goes on after this, so a bad flag later in the line is still reported as an error.
      o.help = true;
      continue;
    }
    // With a value attached, as in "--gzip=1", the flag misses this branch and ends as unknown,
    // since the map has no entry for it.
    if (name == "--gzip" && !has_value) {
      o.gzip = true;
      continue;
    }
    auto it = flags.find(name);
    if (it == flags.end()) return base::errorf("unknown flag \"" + name + "\" (see --help)");
    if (!has_value) {
      if (i + 1 == args.size()) return base::errorf("flag " + name + " needs a value");
      // The next argument is taken whatever it looks like and is skipped by the loop: "--data
      // --gzip" names a file called "--gzip".
      value = args[++i];
    }
    if (base::Error err = it->second(value)) return err;
  }
  // Differs only when exactly one of the two is set; both or neither will do.
  if (o.tls_cert.empty() != o.tls_key.empty()) {
    return base::errorf("--tls-cert and --tls-key go together");
  }
  return o;
}

}  // namespace devconsole
