/*
 * Turns the live command tree into manual pages on disk: one set of options, shared by every page,
 * is built first, then each command is rendered in memory and put in place as a file. The first
 * failure ends the run, so pages already replaced stay replaced and the remaining ones are not
 * touched. The environment and file texts are plain literals here, so a change to a variable, a
 * default or a path elsewhere has to be repeated in them.
 */
#include "cmd/man_pages.h"

#include "base/io.h"
#include "base/tempfile.h"
#include "version/build_version.h"

namespace cmd {

cli::ManOptions manPageOptions(const std::string& date) {
  cli::ManOptions o;
  o.date = date;
  o.source = "oxlen-console " + std::string(version::Version);
  o.manual = "Oxlen console manual";
  // These sections go on every page, whichever command it describes; the test looks for several of
  // the names on each one.
  o.sections = {
      {"ENVIRONMENT",
       {
           {"OXLEN_CONFIG",
            "Path of the configuration file, used as it is, in place of ~/.oxlen/config.yaml. "
            "The upgrade notice keeps its state file in the same directory."},
           {"HOME",
            "The home directory, which holds .oxlen/config.yaml unless OXLEN_CONFIG is set."},
           {"OXLEN_COMPLETION_TIMEOUT_MS",
            "How long shell completion waits for the console's list of domains, in "
            "milliseconds (default 1500); completion offers no ids or names when it runs out."},
           {"HTTPS_PROXY, https_proxy, HTTP_PROXY, http_proxy",
            "The proxy through which requests to the console go, as a URL such as "
            "http://proxy.example:3128: HTTPS_PROXY (else https_proxy) for https addresses, "
            "HTTP_PROXY (else http_proxy) for http ones. Errors about the proxy name it and "
            "the variable it came from."},
           {"no_proxy, NO_PROXY",
            "Comma-separated host names and addresses reached without the proxy; loopback "
            "addresses never go through one."},
           {"SSL_CERT_FILE, SSL_CERT_DIR",
            "A file of trusted CA certificates (PEM) and colon-separated directories of hashed "
            "certificates, used in place of the system's store: the first found of "
            "/etc/ssl/certs, /etc/pki/tls/certs/ca-bundle.crt, "
            "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem, /etc/ssl/ca-bundle.pem and "
            "/etc/ssl/cert.pem. Without any of them https requests fail."},
       }},
      {"FILES",
       {
           {"~/.oxlen/config.yaml",
            "The console server address and the bearer token of the signed-in user, readable by "
            "the owner only. Written by auth login, removed by auth logout."},
           {"~/.oxlen/state.yaml",
            "Beside the configuration file: when the upgrade notice last asked the console for "
            "its newest release, and the version it named."},
       }},
  };
  return o;
}

base::Error writeManPages(cli::Command& root, const std::string& dir, const std::string& date) {
  // An Error converts to true when it holds a failure, so each of these lines leaves at the first
  // problem.
  if (base::Error err = base::MakeDirs(dir, 0755)) return err;
  const cli::ManOptions opts = manPageOptions(date);
  for (cli::Command* c : cli::ManPageCommands(root)) {
    // A buffer of its own for each command: a page that fails to render never reaches its file.
    base::StringWriter page;
    if (base::Error err = cli::WriteManPage(*c, opts, page)) return err;
    // For dir "man1" and the command "oxlen-console domain get" this is
    // man1/oxlen-console-domain-get.1.
    const std::string path = dir + "/" + cli::ManPageName(*c) + ".1";
    if (base::Error err = base::ReplaceFile(path, page.str(), ".man.*.tmp", 0644)) {
      return base::wrap("write " + path, err);
    }
  }
  return base::Error();
}

}  // namespace cmd
