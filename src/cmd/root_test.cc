/*
 * Builds the real command tree from a default session and checks what a user sees of it: the
 * version line, usage lines, the --server text and the flags of one large command. Only the
 * version test executes anything; the others look commands up and read their properties. Each test
 * makes its own root, and the raw command and flag pointers are valid only while that root lives.
 */
#include "cmd/root.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/io.h"
#include "config/config.h"
#include "version/build_version.h"

namespace cmd {
namespace {

// Goes down one child per word; an empty list gives the root itself. The result is null at the
// first name without a match.
cli::Command* Path(cli::Command& root, std::vector<std::string> words) {
  cli::Command* c = &root;
  for (const auto& w : words) {
    c = c->FindChild(w);
    if (!c) return nullptr;
  }
  return c;
}

TEST(Root, VersionLine) {
  auto root = NewRoot(Session());
  base::StringWriter out;
  root->SetOut(&out);
  root->persistent_pre_run = nullptr;  // no upgrade notice in a unit test
  // The words are those after the program name, as Main passes them. The extra one shows that
  // version takes arguments and ignores them.
  ASSERT_FALSE(root->Execute({"version", "ignored"}));
  EXPECT_EQ(out.str(), "console " + std::string(version::Version) + " (linux/amd64)\n");
}

TEST(Root, UsageLines) {
  auto root = NewRoot(Session());
  struct Case {
    std::vector<std::string> path;
    std::string line;
  } cases[] = {
      {{}, "oxlen-console"},  // --server is persistent: no " [flags]"
      {{"domain"}, "oxlen-console domain"},
      {{"domain", "logs"}, "oxlen-console domain logs <id> [flags]"},
      {{"domain", "get"}, "oxlen-console domain get <id>"},
      {{"auth", "login"}, "oxlen-console auth login [flags]"},
      {{"llms"}, "oxlen-console llms"},
  };
  for (const auto& c : cases) {
    cli::Command* cmd = Path(*root, c.path);
    ASSERT_NE(cmd, nullptr) << c.line;
    EXPECT_EQ(cmd->UseLine(), c.line);
  }
  // Adding the help flag must not bring " [flags]" with it, so the line is the same as in the
  // table above.
  Path(*root, {"llms"})->InitHelpFlag();
  EXPECT_EQ(Path(*root, {"llms"})->UseLine(), "oxlen-console llms");
}

TEST(Root, ServerFlagNamesTheDefaultServer) {
  auto root = NewRoot(Session());
  const cli::Flag* f = root->PersistentFlags().Lookup("server");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->shorthand, "s");
  EXPECT_EQ(f->usage, "console server URL (defaults to saved config or " +
                          std::string(config::DefaultServer) + ")");
  // An empty default would pass the comparison above, since both sides would then end in "config
  // or )".
  EXPECT_FALSE(config::DefaultServer.empty());
}

TEST(Root, DeployFlagsInRegistrationOrder) {
  auto root = NewRoot(Session());
  std::vector<std::string> got;
  for (const auto& f : Path(*root, {"domain", "deploy"})->LocalFlags().flags()) {
    // Each entry reads name:shorthand:type:default. A flag "port" with no shorthand and default 0
    // gives "port::int:0", and a string flag with an empty default ends in a colon.
    got.push_back(f->name + ":" + f->shorthand + ":" + std::string(f->value->Type()) + ":" +
                  f->def_value);
  }
  // Vectors compare in order, so adding, moving or retyping a flag of this command needs the same
  // change in this list.
  EXPECT_EQ(got, (std::vector<std::string>{"from-file:f:string:",
                                           "emit::bool:false",
                                           "image:i:string:",
                                           "namespace:n:string:",
                                           "hostname::string:",
                                           "ingress-class::string:",
                                           "port::int:0",
                                           "service-port::int:0",
                                           "replicas::int:0",
                                           "env::stringSlice:[]",
                                           "env-from-secret::stringSlice:[]",
                                           "secret-ref::stringSlice:[]",
                                           "memory-limit::string:",
                                           "memory-request::string:",
                                           "cpu-limit::string:",
                                           "cpu-request::string:",
                                           "storage-type::string:",
                                           "storage-size::string:",
                                           "storage-mount::string:",
                                           "create-database::bool:false",
                                           "no-probes::bool:false",
                                           "probe-path::string:",
                                           "probe-port::int:0"}));
}

}  // namespace
}  // namespace cmd
