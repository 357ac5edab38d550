/*
 * Runs deploy command lines through the real flag parser and compares the compact JSON of the spec
 * map they give. One helper registers the flags on a new command, parses, builds the spec and
 * returns its text, or the parser's message when parsing fails, so good and bad input share one
 * table column. The tests then cover which keys appear, how env items are split and trimmed, and
 * how secret references are cut.
 */
#include "cmd/domain_deploy_spec.h"

#include <gtest/gtest.h>

#include "json/json_writer.h"

namespace {

// The compact JSON (keys sorted) of the spec that |args| give, or the flag parser's error.
std::string SpecOf(const std::vector<std::string>& args) {
  // A new command and flag struct per call: the spec depends on the set's changed marks, so
  // reusing them would carry keys from one case into the next.
  cli::Command c("deploy <name>");
  cmd::deployFlags f;
  cmd::addDeployFlags(c.LocalFlags(), f);
  const cli::FlagSet& fs = c.LocalFlags();
  cli::FlagResolver resolver{[&fs](std::string_view n) { return fs.Lookup(n); },
                             [&fs](char s) { return fs.ShorthandLookup(s); }};
  std::vector<std::string> positionals;
  // Returns before the spec is built, which lets the "--port x" row match the full error text.
  if (base::Error err = cli::ParseFlags(args, resolver, &positionals)) return err.message();
  base::StringWriter w;
  EXPECT_FALSE(json::WriteJSON(w, cmd::buildSpecFromFlags(c, f), false));
  return w.str();
}

// Presence counts, not value: "--replicas 0" and an empty hostname still make keys, while a
// boolean given as false makes none. Numbers take base prefixes, so 0x50 is 5*16 = 80.
TEST(BuildSpecFromFlags, KeysOnlyForGivenFlags) {
  struct Case {
    std::vector<std::string> args;
    const char* want;
  } cases[] = {
      {{}, "{}"},
      {{"--replicas", "0", "--port", "0"}, R"({"port":0,"replicas":0})"},
      {{"--hostname", ""}, R"({"hostname":""})"},
      {{"-i", "nginx", "-n", "apps", "--ingress-class", "nginx", "--service-port", "0x50"},
       R"({"image":"nginx","ingressClass":"nginx","namespace":"apps","servicePort":80})"},
      {{"--port", "010", "--port", "0b11"}, R"({"port":3})"},  // the last value wins
      {{"--memory-limit", "1Gi"}, R"({"resources":{"limits":{"memory":"1Gi"}}})"},
      {{"--cpu-request", "250m", "--memory-request", "64Mi"},
       R"({"resources":{"requests":{"cpu":"250m","memory":"64Mi"}}})"},
      {{"--cpu-limit", "1", "--memory-request", "1Gi"},
       R"({"resources":{"limits":{"cpu":"1"},"requests":{"memory":"1Gi"}}})"},
      {{"--storage-size", "10Gi"}, R"({"storage":{"size":"10Gi"}})"},
      {{"--storage-type", "pvc", "--storage-mount", "/data"},
       R"({"storage":{"mountPath":"/data","type":"pvc"}})"},
      {{"--create-database=false"}, "{}"},
      {{"--create-database"}, R"({"database":{"create":true}})"},
      {{"--no-probes=false"}, "{}"},
      {{"--no-probes", "--probe-path", "/up"}, R"({"probes":{"enabled":false,"path":"/up"}})"},
      {{"--probe-port", "9090"}, R"({"probes":{"port":9090}})"},
      {{"--env-from-secret", "a,b"}, R"({"envFromSecrets":["a","b"]})"},
      {{"--env-from-secret", " a "}, R"({"envFromSecrets":[" a "]})"},
      {{"--env", ""}, R"({"env":[]})"},
      {{"--secret-ref", ""}, R"({"secretRefs":[]})"},
      {{"--port", "x"},
       R"(invalid argument "x" for "--port" flag: strconv.ParseInt: parsing "x": invalid syntax)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SpecOf(c.args), c.want) << (c.args.empty() ? "(none)" : c.args[0]);
  }
}

// The flag value is split at commas before an item is cut at its first "=". Unquoted "A=x,y"
// therefore gives A plus an empty y, while the quoted form stays one item. Repeated names are kept
// in order.
TEST(BuildSpecFromFlags, EnvEntries) {
  struct Case {
    std::vector<std::string> args;
    const char* want;
  } cases[] = {
      {{"--env", "A=1", "--env", "B=2,C=3"},
       R"({"env":[{"name":"A","value":"1"},{"name":"B","value":"2"},{"name":"C","value":"3"}]})"},
      {{"--env", "FOO"}, R"({"env":[{"name":"FOO","value":""}]})"},
      {{"--env", "=x,  =y, A=1"}, R"({"env":[{"name":"A","value":"1"}]})"},
      {{"--env", " NAME =v "}, R"({"env":[{"name":"NAME","value":"v "}]})"},
      {{"--env", "A=b=c"}, R"({"env":[{"name":"A","value":"b=c"}]})"},
      {{"--env", "\"A=x,y\""}, R"({"env":[{"name":"A","value":"x,y"}]})"},
      {{"--env", "A=x,y"}, R"({"env":[{"name":"A","value":"x"},{"name":"y","value":""}]})"},
      {{"--env", "A=1,A=2"}, R"({"env":[{"name":"A","value":"1"},{"name":"A","value":"2"}]})"},
  };
  for (const Case& c : cases) EXPECT_EQ(SpecOf(c.args), c.want) << c.args[1];
}

// "a/b/c" is cut at the first slash into namespace "a" and name "b/c". "shared/" has no name and
// is dropped, yet the key stays with an empty list because the flag was given.
TEST(BuildSpecFromFlags, SecretRefs) {
  struct Case {
    const char* value;
    const char* want;
  } cases[] = {
      {"shared/db-creds", R"({"secretRefs":[{"name":"db-creds","namespace":"shared"}]})"},
      {"db-creds", R"({"secretRefs":[{"name":"db-creds"}]})"},
      {"a/b/c", R"({"secretRefs":[{"name":"b/c","namespace":"a"}]})"},
      {"shared/", R"({"secretRefs":[]})"},
      {"/x", R"({"secretRefs":[{"name":"x"}]})"},
      {" ns / n ", R"({"secretRefs":[{"name":" n ","namespace":" ns "}]})"},
  };
  for (const Case& c : cases) EXPECT_EQ(SpecOf({"--secret-ref", c.value}), c.want) << c.value;
}

}  // namespace
