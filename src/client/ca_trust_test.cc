/*
 * Tests the search for trusted certificates against directory trees built in temporary
 * directories, so the outcome does not depend on the machine's own store. Make creates files,
 * links, FIFOs and directories from short descriptions, and Lookup stands in for the environment.
 * The first two tests call FindSystemTrust, for the order of layouts and for built-in locations;
 * the last calls SystemTrust, where variables replace parts of the store. Trees are filled before
 * the calls, because FindSystemTrust remembers its answer for each set of arguments.
 */
#include "client/ca_trust.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "testing/file_io.h"
#include "testing/temp_dir.h"

namespace client {
namespace {

using Env = std::map<std::string, std::string>;

// Captures the map by reference and returns pointers into its strings, so the map must outlive the
// lookup and stay unchanged. An absent name gives null, while a name set to "" gives an empty
// string, so both cases can be tested.
EnvLookup Lookup(const Env& env) {
  return [&env](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
}

// Creates |relative| below |root|, with its parent directories: a file (empty), or a FIFO when
// it ends in "|", a directory when it ends in "/", a symbolic link when it reads "name -> target".
void Make(const std::string& root, std::string relative) {
  std::string target;
  // The arrow with its spaces is four characters long; the target is copied out before resize cuts
  // it off the name.
  if (size_t arrow = relative.find(" -> "); arrow != std::string::npos) {
    target = relative.substr(arrow + 4);
    relative.resize(arrow);
  }
  const std::string path = root + "/" + relative;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  if (!target.empty()) {
    // The target is stored as written and resolved from the link's own directory: "../../ca-trust"
    // in etc/pki/tls/certs leads to etc/pki/ca-trust. It need not exist, which is how the dangling
    // link is made.
    std::filesystem::create_symlink(target, path);
  } else if (relative.ends_with("/")) {
    std::filesystem::create_directories(path);
  } else if (relative.ends_with("|")) {
    // The marker "|" is dropped from the name. ASSERT_EQ can be used because Make returns void,
    // but a failure leaves only Make, not the calling test.
    ASSERT_EQ(mkfifo(path.substr(0, path.size() - 1).c_str(), 0600), 0) << path;
  } else {
    // Empty contents are enough, as the search looks at names and file types and never reads a
    // certificate.
    testing_support::WriteFile(path, "");
  }
}

// "README.0" is too short for a hashed name, which needs eight hexadecimal digits before the dot,
// so that case falls back to the bundle. In the rhel case etc/ssl/certs links to a directory
// without hashed names, so the search moves on to the next layout and accepts its bundle through a
// link. A FIFO in a bundle's place is passed over in favour of a later layout.
TEST(FindSystemTrust, FirstLayoutFoundWithItsHashedDirectoryInPlaceOfItsBundle) {
  struct Case {
    const char* distribution;
    std::vector<std::string> files;
    TrustPaths want;  // relative to the root
  } cases[] = {
      {"debian",
       {"etc/ssl/certs/ca-certificates.crt", "etc/ssl/certs/5ad8a5d6.0"},
       {"", "/etc/ssl/certs"}},
      {"debian without hashed names",
       {"etc/ssl/certs/ca-certificates.crt", "etc/ssl/certs/README.0"},
       {"/etc/ssl/certs/ca-certificates.crt", ""}},
      {"rhel",
       {"etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",
        "etc/pki/tls/certs/ca-bundle.crt -> ../../ca-trust/extracted/pem/tls-ca-bundle.pem",
        "etc/ssl/certs -> ../pki/tls/certs"},
       {"/etc/pki/tls/certs/ca-bundle.crt", ""}},
      {"fedora with hashed names",
       {"etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",
        "etc/pki/ca-trust/extracted/pem/directory-hash/5ad8a5d6.0",
        "etc/pki/tls/certs/ca-bundle.crt -> ../../ca-trust/extracted/pem/tls-ca-bundle.pem",
        "etc/ssl/certs -> ../pki/tls/certs"},
       {"", "/etc/pki/ca-trust/extracted/pem/directory-hash"}},
      {"extracted bundle only",
       {"etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem"},
       {"/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem", ""}},
      {"opensuse", {"etc/ssl/ca-bundle.pem", "etc/ssl/certs/3513523f.0"}, {"", "/etc/ssl/certs"}},
      {"opensuse without hashed names",
       {"etc/ssl/ca-bundle.pem", "etc/ssl/certs/"},
       {"/etc/ssl/ca-bundle.pem", ""}},
      {"alpine or arch", {"etc/ssl/cert.pem"}, {"/etc/ssl/cert.pem", ""}},
      {"debian before the others",
       {"etc/ssl/certs/ca-certificates.crt", "etc/pki/tls/certs/ca-bundle.crt", "etc/ssl/cert.pem"},
       {"/etc/ssl/certs/ca-certificates.crt", ""}},
      {"nothing", {}, {"", ""}},
      {"no bundle but a fifo, a directory and a dangling link",
       {"etc/ssl/cert.pem|", "etc/ssl/ca-bundle.pem/", "etc/pki/tls/certs/ca-bundle.crt -> gone"},
       {"", ""}},
      {"a fifo passed over",
       {"etc/ssl/certs/ca-certificates.crt|", "etc/ssl/cert.pem"},
       {"/etc/ssl/cert.pem", ""}},
  };
  for (const Case& c : cases) {
    testing_support::TempDir root;
    for (const std::string& f : c.files) Make(root.path(), f);
    const TrustPaths got = FindSystemTrust({}, root.path());
    const std::string& r = root.path();
    // An empty want stays empty; prefixing it with the root would turn "not found" into a path.
    EXPECT_EQ(got.file, c.want.file.empty() ? "" : r + c.want.file) << c.distribution;
    EXPECT_EQ(got.dir, c.want.dir.empty() ? "" : r + c.want.dir) << c.distribution;
  }
}

TEST(FindSystemTrust, LibcurlsOwnLocationsFirstWhereTheyExist) {
  // One tree plays the locations libcurl was built with, the other the system, whose single bundle
  // is the fallback.
  testing_support::TempDir built, root;
  Make(root.path(), "etc/ssl/cert.pem");
  Make(built.path(), "hashed/5ad8a5d6.0");
  // This directory exists but has no hashed name, so it must not be chosen over the bundle.
  Make(built.path(), "plain/ca.pem");
  Make(built.path(), "bundle.pem");
  const std::string b = built.path();
  const std::string layout = root.path() + "/etc/ssl/cert.pem";
  // The hashed directory wins over the bundle when both are usable. Swapping the two kinds, a
  // directory as file and a file as dir, makes both unusable and leads to the system's layout, as
  // missing paths do.
  struct Case {
    TrustPaths built_in;
    TrustPaths want;
  } cases[] = {
      {{b + "/bundle.pem", b + "/hashed"}, {"", b + "/hashed"}},
      {{b + "/bundle.pem", b + "/plain"}, {b + "/bundle.pem", ""}},
      {{b + "/bundle.pem", ""}, {b + "/bundle.pem", ""}},
      {{"", b + "/hashed"}, {"", b + "/hashed"}},
      {{b + "/missing.pem", b + "/missing"}, {layout, ""}},
      {{b + "/plain", b + "/bundle.pem"}, {layout, ""}},
      {{"", ""}, {layout, ""}},
  };
  for (const Case& c : cases) {
    // The root stays the same throughout, but the built-in paths are part of the remembered key,
    // so each case is searched for itself.
    const TrustPaths got = FindSystemTrust(c.built_in, root.path());
    EXPECT_EQ(got.file, c.want.file) << c.built_in.file << " " << c.built_in.dir;
    EXPECT_EQ(got.dir, c.want.dir) << c.built_in.file << " " << c.built_in.dir;
  }
}

TEST(SystemTrust, VariablesInPlaceOfTheStoreAndNeverAFileThatCouldBlock) {
  // The three roots offer a hashed directory alone, a bundle alone and nothing, which shows what
  // the store adds when a variable leaves a field open.
  testing_support::TempDir dir, hashed_root, bundle_root, empty_root;
  Make(hashed_root.path(), "etc/ssl/certs/5ad8a5d6.0");
  Make(bundle_root.path(), "etc/ssl/cert.pem");
  Make(dir.path(), "ca.pem");
  Make(dir.path(), "fifo|");
  Make(dir.path(), "certs/");
  const std::string hashed = hashed_root.path() + "/etc/ssl/certs";
  const std::string bundle = bundle_root.path() + "/etc/ssl/cert.pem";
  const std::string ca = dir.file("ca.pem"), fifo = dir.file("fifo"), certs = dir.file("certs");
  const std::string none =
      "no trusted certificates found on this system; set SSL_CERT_FILE to a file of trusted "
      "certificates";
  // A variable replaces only its own field: with SSL_CERT_FILE set, the hashed directory of the
  // store is still used. Empty variables behave like unset ones. In "/missing::" plus a directory,
  // the missing and the empty entry are skipped by the check, yet the whole string is passed on
  // unchanged. A FIFO, a device or a directory given as the file is an error, not a reason to fall
  // back to the store.
  struct Case {
    Env env;
    std::string root;
    TrustPaths want;
    std::string error;
  } cases[] = {
      {{}, hashed_root.path(), {"", hashed}, ""},
      {{}, bundle_root.path(), {bundle, ""}, ""},
      {{}, empty_root.path(), {}, none},
      {{{"SSL_CERT_FILE", ""}, {"SSL_CERT_DIR", ""}}, empty_root.path(), {}, none},
      {{{"SSL_CERT_FILE", ca}}, hashed_root.path(), {ca, hashed}, ""},
      {{{"SSL_CERT_FILE", ca}}, bundle_root.path(), {ca, ""}, ""},
      {{{"SSL_CERT_FILE", ca}}, empty_root.path(), {ca, ""}, ""},
      {{{"SSL_CERT_DIR", "/a:/b"}}, hashed_root.path(), {"", "/a:/b"}, ""},
      {{{"SSL_CERT_DIR", "/a:/b"}}, bundle_root.path(), {bundle, "/a:/b"}, ""},
      {{{"SSL_CERT_DIR", certs}}, empty_root.path(), {"", certs}, ""},
      {{{"SSL_CERT_FILE", ca}, {"SSL_CERT_DIR", "/missing::" + certs}},
       empty_root.path(),
       {ca, "/missing::" + certs},
       ""},
      {{{"SSL_CERT_FILE", fifo}},
       hashed_root.path(),
       {},
       "SSL_CERT_FILE " + fifo + " is not a regular file"},
      {{{"SSL_CERT_FILE", "/dev/null"}},
       hashed_root.path(),
       {},
       "SSL_CERT_FILE /dev/null is not a regular file"},
      {{{"SSL_CERT_FILE", certs}},
       hashed_root.path(),
       {},
       "SSL_CERT_FILE " + certs + " is not a regular file"},
      {{{"SSL_CERT_FILE", dir.file("missing.pem")}},
       hashed_root.path(),
       {},
       "SSL_CERT_FILE " + dir.file("missing.pem") + ": no such file or directory"},
      {{{"SSL_CERT_DIR", fifo}},
       hashed_root.path(),
       {},
       "SSL_CERT_DIR entry " + fifo + " is not a directory"},
      {{{"SSL_CERT_FILE", ca}, {"SSL_CERT_DIR", certs + ":" + ca}},
       hashed_root.path(),
       {},
       "SSL_CERT_DIR entry " + ca + " is not a directory"},
  };
  for (const Case& c : cases) {
    // Names the root and variables in failure messages, as the cases carry no titles.
    std::string label = c.root;
    for (const auto& [k, v] : c.env) label += " " + k + "=" + v;
    // The lookup refers to c.env, which lives as long as the table. Built-in paths are empty, so
    // only the layouts below the root can be found.
    auto got = SystemTrust(Lookup(c.env), {}, c.root);
    if (!c.error.empty()) {
      ASSERT_FALSE(got.ok()) << label;
      EXPECT_EQ(got.error().message(), c.error) << label;
      // A failed result has no paths to compare, so the checks below are skipped.
      continue;
    }
    ASSERT_TRUE(got.ok()) << label << ": " << got.error().message();
    EXPECT_EQ(got->file, c.want.file) << label;
    EXPECT_EQ(got->dir, c.want.dir) << label;
  }
}

}  // namespace
}  // namespace client
