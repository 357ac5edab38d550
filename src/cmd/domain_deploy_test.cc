// domain deploy in flag, manifest and emit mode against a loopback console.
#include "cmd/domain_deploy.h"

#include <nlohmann/json.hpp>

#include "cmd/domain_deploy_emit.h"
#include "testing/domain_cmd_test.h"
#include "testing/file_io.h"
#include "testing/vectors.h"
#include "testing/writers.h"

namespace {

using testing_support::DomainCmdTest;

// Three near matches for "web": d0 differs in case, and d1 and d2 share the name in different
// namespaces. Picking d1 shows that the match is case-sensitive and that list order decides.
constexpr char kWebExists[] =
    R"([{"id":"d0","name":"Web"},{"id":"d1","name":"web","namespace":"a"},)"
    R"({"id":"d2","name":"web","namespace":"b"}])";

// An update is a lookup followed by a PATCH on the id found. The image and namespace needed for a
// create are not asked for here.
TEST_F(DomainCmdTest, DeployUpdatesTheFirstDomainOfThatName) {
  answers_.list = kWebExists;
  EXPECT_EQ(Run({"domain", "deploy", "web", "--replicas", "3"}), "");
  EXPECT_EQ(out(), "Updated web (id=d1)\n");
  auto seen = DomainRequests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method + " " + seen[0].target, "GET /api/v1/domains");
  EXPECT_EQ(seen[1].method + " " + seen[1].target, "PATCH /api/v1/domains/d1");
  // The PATCH body is the bare spec holding just the given flag, unlike the create body, which
  // wraps the spec next to the name.
  EXPECT_EQ(seen[1].body, R"({"replicas":3})");
}

TEST_F(DomainCmdTest, DeployCreatesANewDomain) {
  // The answer's name differs from the argument on purpose: the printed line must come from the
  // server's record, while the request still sends "web".
  answers_.created = R"({"id":"n7","name":"web-from-console","status":"Pending"})";
  EXPECT_EQ(Run({"domain", "deploy", "web", "-i", "nginx", "-n", "apps", "--env", "A=1",
                 "--create-database"}),
            "");
  EXPECT_EQ(out(), "Created web-from-console (id=n7)\n");
  auto seen = DomainRequests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].method + " " + seen[1].target, "POST /api/v1/domains");
  // Both sides are parsed before comparing, so key order and whitespace in the body don't matter.
  EXPECT_EQ(nlohmann::json::parse(seen[1].body),
            nlohmann::json::parse(R"({"name":"web","spec":{"image":"nginx","namespace":"apps",
                "env":[{"name":"A","value":"1"}],"database":{"create":true}}})"));
}

// The request count shows how far a run got: 0 means it failed before the lookup, 1 means the
// lookup ran but no change was sent. Image is checked before namespace, so "-n x" alone reports
// the image, and an image given as "" counts as missing.
TEST_F(DomainCmdTest, DeployFailures) {
  struct Case {
    const char* list;
    std::vector<std::string> args;
    const char* want;
    size_t requests;
  } cases[] = {
      {"[]", {"domain", "deploy", ""}, "name required", 0},
      {"[]", {"domain", "deploy", "", "--emit"}, "name required", 0},
      {"[]",
       {"domain", "deploy", "web"},
       "nothing to create: no flags set and no manifest provided",
       1},
      {kWebExists,
       {"domain", "deploy", "web"},
       "nothing to update: no flags set and no manifest provided",
       1},
      {"[]",
       {"domain", "deploy", "web", "--replicas", "1"},
       "--image is required when creating a new domain",
       1},
      {"[]",
       {"domain", "deploy", "web", "-i", ""},
       "--image is required when creating a new domain",
       1},
      {"[]",
       {"domain", "deploy", "web", "-i", "x"},
       "--namespace is required when creating a new domain",
       1},
      {"[]",
       {"domain", "deploy", "web", "-n", "x"},
       "--image is required when creating a new domain",
       1},
      {"[]", {"domain", "deploy", "a", "b"}, "accepts 1 arg(s), received 2", 0},
      {"[]",
       {"domain", "deploy", "web", "-f", "/nonexistent/m.yaml"},
       "read manifest: open /nonexistent/m.yaml: no such file or directory",
       0},
  };
  for (const Case& c : cases) {
    answers_.list = c.list;
    // Recorded requests pile up over the loop, so a case is judged by the difference from this
    // count.
    const size_t before = DomainRequests().size();
    EXPECT_EQ(Run(c.args), c.want);
    EXPECT_EQ(DomainRequests().size() - before, c.requests) << c.want;
    EXPECT_EQ(out(), "");
  }
  answers_.list = "[]";
  // Here the lookup succeeds and the POST is refused; the error joins the HTTP status with the
  // "error" text of the answer's body, and no "Created" line is printed.
  answers_.change_status = 409;
  answers_.created = R"({"error":"name taken"})";
  EXPECT_EQ(Run({"domain", "deploy", "web", "-i", "x", "-n", "y"}), "409 Conflict: name taken");
  EXPECT_EQ(out(), "");

  // The lookup needs a login even when no spec flag was given.
  SaveConfig("server: " + server_.url() + "\n");
  EXPECT_EQ(Run({"domain", "deploy", "web"}),
            "not logged in; run `oxlen-console auth login` first");
}

// Emit mode builds the document from the flags alone. It works without an image or namespace,
// which a create would demand, since no domain is looked up.
TEST_F(DomainCmdTest, EmitWritesTheResourceWithoutConfigOrRequests) {
  SaveConfig("server: [unreadable\n");  // emit mode never reads it
  EXPECT_EQ(Run({"domain", "deploy", "web", "--emit", "-i", "nginx", "--env", "A=1",
                 "--memory-limit", "512Mi"}),
            "");
  // The env value is printed as "1" in quotes so that it reads back as a string and not a number;
  // nginx and 512Mi need none.
  EXPECT_EQ(out(), "apiVersion: " + std::string(cmd::deploymentAPIVersion()) +
                       "\nkind: DomainDeployment\nmetadata:\n  name: web\nspec:\n  env:\n"
                       "    - name: A\n      value: \"1\"\n  image: nginx\n  resources:\n"
                       "    limits:\n      memory: 512Mi\n");
  // With no spec flags emit still succeeds and prints an empty map, where a sending run would stop
  // with "nothing to create".
  EXPECT_EQ(Run({"domain", "deploy", "web", "--emit"}), "");
  EXPECT_EQ(out(), "apiVersion: " + std::string(cmd::deploymentAPIVersion()) +
                       "\nkind: DomainDeployment\nmetadata:\n  name: web\nspec: {}\n");
  EXPECT_TRUE(DomainRequests().empty());
  // Pins just the part from the slash on; the group before it is left open here.
  EXPECT_EQ(cmd::deploymentAPIVersion().substr(cmd::deploymentAPIVersion().find('/')), "/v1alpha1");

  // A failed write has to come back as the command's own error, unchanged.
  testing_support::FailingWriter failing("disk on fire");
  EXPECT_EQ(Run({"domain", "deploy", "web", "--emit"}, "", &failing), "disk on fire");
}

// The values are picked to break a careless YAML writer: "yes", "true" and "1" must stay strings,
// and the line break, the leading space and the "#" must survive. Zero replicas and the empty
// hostname must not vanish either.
TEST_F(DomainCmdTest, EmittedManifestReadsBackAsTheSameSpec) {
  const std::vector<std::string> flags = {"-i",
                                          "reg.example/app:1.0",
                                          "-n",
                                          "apps",
                                          "--hostname",
                                          "",
                                          "--ingress-class",
                                          "nginx",
                                          "--port",
                                          "8080",
                                          "--service-port",
                                          "80",
                                          "--replicas",
                                          "0",
                                          "--env",
                                          "A=1,B=yes,C=",
                                          "--env",
                                          "\"D=x,y\"",
                                          "--env",
                                          "E=line one\nline two",
                                          "--env",
                                          "F= #not a comment",
                                          "--env-from-secret",
                                          "s1,true",
                                          "--secret-ref",
                                          "shared/db,plain",
                                          "--memory-limit",
                                          "1Gi",
                                          "--memory-request",
                                          "512Mi",
                                          "--cpu-limit",
                                          "1",
                                          "--cpu-request",
                                          "0.5",
                                          "--storage-type",
                                          "pvc",
                                          "--storage-size",
                                          "10Gi",
                                          "--storage-mount",
                                          "/data",
                                          "--create-database",
                                          "--no-probes",
                                          "--probe-path",
                                          "/up",
                                          "--probe-port",
                                          "0x1F90"};
  // Only the emit switch separates this run from the direct one further down; both take the same
  // flag list, so a difference in the bodies would come from the YAML round trip.
  std::vector<std::string> args = {"domain", "deploy", "web", "--emit"};
  args.insert(args.end(), flags.begin(), flags.end());
  ASSERT_EQ(Run(args), "");
  const std::string emitted = out();
  const std::string path = dir_.file("web.yaml");
  testing_support::WriteFile(path, emitted);

  // Emitting the file again gives the same document, and the spec flags are ignored.
  EXPECT_EQ(Run({"domain", "deploy", "other", "--emit", "-f", path, "--replicas", "9"}), "");
  // The argument "other" and "--replicas 9" leave no trace: the name and the spec both come from
  // the file.
  EXPECT_EQ(out(), emitted);

  // Sending the file and sending the flags create the same body.
  ASSERT_EQ(Run({"domain", "deploy", "web", "-f", path, "-i", "ignored"}), "");
  std::vector<std::string> direct = {"domain", "deploy", "web"};
  direct.insert(direct.end(), flags.begin(), flags.end());
  ASSERT_EQ(Run(direct), "");
  auto seen = DomainRequests();
  // The two emit runs send nothing and the two sending runs make a lookup and a POST apiece, so
  // the POSTs sit at indexes 1 and 3.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1].method, "POST");
  // Compared as raw text, so key order and number formatting must agree as well as the values.
  EXPECT_EQ(seen[1].body, seen[3].body);
  // 0x1F90 is 4096 + 3840 + 144 = 8080, and it must arrive as a JSON number, not as text.
  EXPECT_EQ(nlohmann::json::parse(seen[1].body)["spec"]["probes"]["port"], 8080);
}

// metadata.name is used when it is a non-empty string, otherwise the argument is. "spec" is used
// when it is a map with string keys; otherwise the whole document becomes the spec, as with the
// integer key 1, where "spec" itself ends up as a key. Of several YAML documents the first counts,
// and a foreign apiVersion, kind or metadata namespace is not carried over.
TEST_F(DomainCmdTest, ManifestNameAndSpecPicking) {
  struct Case {
    const char* manifest;
    const char* emitted;  // after "apiVersion: ...\nkind: DomainDeployment\n"
  } cases[] = {
      {"apiVersion: other/v1\nkind: Other\nmetadata:\n  name: site\n  namespace: x\nspec:\n  "
       "image: i\n",
       "metadata:\n  name: site\nspec:\n  image: i\n"},
      {"metadata:\n  name: \"\"\nspec:\n  image: i\n",
       "metadata:\n  name: arg\nspec:\n  image: i\n"},
      {"metadata:\n  name: 42\nspec:\n  image: i\n", "metadata:\n  name: arg\nspec:\n  image: i\n"},
      {"image: i\nreplicas: 2\n", "metadata:\n  name: arg\nspec:\n  image: i\n  replicas: 2\n"},
      {"spec:\n  1: x\n", "metadata:\n  name: arg\nspec:\n  spec:\n    1: x\n"},
      {"image: a\n---\nimage: b\n", "metadata:\n  name: arg\nspec:\n  image: a\n"},
      {"", "metadata:\n  name: arg\nspec: {}\n"},
      {"# only a comment\n", "metadata:\n  name: arg\nspec: {}\n"},
  };
  const std::string path = dir_.file("m.yaml");
  for (const Case& c : cases) {
    testing_support::WriteFile(path, c.manifest);
    EXPECT_EQ(Run({"domain", "deploy", "arg", "--emit", "-f", path}), "") << c.manifest;
    // The header lines are the command's own, even for the manifest that declares other/v1 and
    // Other.
    EXPECT_EQ(out(), "apiVersion: " + std::string(cmd::deploymentAPIVersion()) +
                         "\nkind: DomainDeployment\n" + c.emitted)
        << c.manifest;
  }

  // The manifest's name is the one looked up and created; the argument only has to be there.
  testing_support::WriteFile(path, "metadata: {name: site}\nspec: {image: i, namespace: n}\n");
  EXPECT_EQ(Run({"domain", "deploy", "arg", "-f", path}), "");
  // The last recorded request is the POST, since the lookup comes before it.
  EXPECT_EQ(nlohmann::json::parse(DomainRequests().back().body)["name"], "site");

  // An image that is a number is not a string, so the create check treats it as missing. This file
  // has no "spec" key, so its top level is the spec being checked.
  testing_support::WriteFile(path, "image: 5\nnamespace: n\n");
  EXPECT_EQ(Run({"domain", "deploy", "arg", "-f", path}),
            "--image is required when creating a new domain");
  // A repeated key is a parse error even in emit mode. Only the prefix is compared, leaving the
  // parser's own wording free.
  testing_support::WriteFile(path, "a: 1\na: 2\n");
  EXPECT_EQ(Run({"domain", "deploy", "arg", "-f", path, "--emit"}).rfind("parse manifest: ", 0),
            0u);
  // An empty file counts as no spec at all, so giving -f does not avoid the "nothing to create"
  // error.
  testing_support::WriteFile(path, "");
  EXPECT_EQ(Run({"domain", "deploy", "arg", "-f", path}),
            "nothing to create: no flags set and no manifest provided");
  // Once the list holds the name, the same empty file fails with the update wording: the lookup
  // decides which message applies.
  answers_.list = R"([{"id":"d1","name":"arg"}])";
  EXPECT_EQ(Run({"domain", "deploy", "arg", "-f", path}),
            "nothing to update: no flags set and no manifest provided");
}

// Every reference manifest through the update path: the PATCH body is the picked spec as JSON,
// and what cannot be read or sent fails before the PATCH.
TEST_F(DomainCmdTest, ReferenceManifestsAsRequestBodies) {
  // The argument below is "x", but a manifest's own name would replace it, so "web" is listed too.
  // A name found in neither record would lead to a create instead of a PATCH.
  answers_.list = R"([{"id":"d1","name":"web"},{"id":"d2","name":"x"}])";
  const std::string path = dir_.file("m.yaml");
  for (const auto& v : testing_support::LoadVectors("yaml-manifest-roundtrip.jsonl")) {
    const std::string note = v["note"];
    testing_support::WriteFile(path, v["input"].get<std::string>());
    const size_t before = DomainRequests().size();
    const std::string err = Run({"domain", "deploy", "x", "-f", path});
    const auto seen = DomainRequests();
    const size_t made = seen.size() - before;
    // A decode error stops the run before the lookup, so no request is made. A document that
    // parses but has no JSON form fails later, when the body is built, after the lookup has been
    // sent.
    if (v.contains("decode_error")) {
      EXPECT_EQ(err.rfind("parse manifest: ", 0), 0u) << note << ": " << err;
      EXPECT_EQ(made, 0u) << note;
    } else if (v.contains("json_error")) {
      EXPECT_EQ(err.rfind("marshal body: ", 0), 0u) << note << ": " << err;
      EXPECT_EQ(made, 1u) << note;  // the lookup only
    } else {
      const nlohmann::json top = nlohmann::json::parse(v["json"].get<std::string>());
      // Repeats the command's picking rule on the JSON form: a "spec" object wins, otherwise the
      // whole document is expected as the body.
      const bool has_spec = top.is_object() && top.contains("spec") && top["spec"].is_object();
      const nlohmann::json want = has_spec ? top["spec"] : top;
      // nlohmann's empty() is true for null and for an empty object or array, so a document with
      // nothing in it joins the nil ones here.
      if (v["is_nil"].get<bool>() || want.empty()) {
        EXPECT_EQ(err, "nothing to update: no flags set and no manifest provided") << note;
        continue;
      }
      ASSERT_EQ(err, "") << note;
      // Has to stop the test on failure: with the lookup alone recorded, back() below would be the
      // GET and its body would be parsed as the spec.
      ASSERT_EQ(made, 2u) << note;
      EXPECT_EQ(seen.back().method, "PATCH") << note;
      EXPECT_EQ(nlohmann::json::parse(seen.back().body), want) << note;
    }
  }
}

}  // namespace
