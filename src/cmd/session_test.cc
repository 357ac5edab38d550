/*
 * Checks the order in which the server is chosen and which error comes back when no client can be
 * made. The tests write a configuration into a temporary directory and build sessions by hand that
 * point there, so the user's environment plays no part.
 */
#include "cmd/session.h"

#include <gtest/gtest.h>

#include "testing/file_io.h"
#include "testing/temp_dir.h"

namespace {

// Sessions whose configuration file is in a temp dir.
class ResolveTest : public ::testing::Test {
 protected:
  void Save(const std::string& yaml) { testing_support::WriteFile(dir_.file("config.yaml"), yaml); }
  // A session with the temp dir's configuration and |server_flag| as --server.
  cmd::Session WithServer(const std::string& server_flag) {
    cmd::Session s;
    s.config_path = dir_.file("config.yaml");
    s.server_flag = server_flag;
    return s;
  }
  testing_support::TempDir dir_;
};

TEST_F(ResolveTest, FlagThenSavedThenDefault) {
  // Nothing has been saved yet, so this also shows that a missing file counts as an empty
  // configuration, not as an error.
  auto r = cmd::resolveServer(WithServer(""));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->server, config::DefaultServer);

  Save("server: http://saved//\ntoken: t\n");
  r = cmd::resolveServer(WithServer(""));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->server, "http://saved//");  // unchanged: New strips the slashes

  r = cmd::resolveServer(WithServer("http://flag"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->server, "http://flag");

  auto ac = cmd::newAuthenticatedClient(WithServer("http://flag/"));
  ASSERT_TRUE(ac.ok());
  EXPECT_EQ(ac->client.server(), "http://flag");
  EXPECT_EQ(ac->client.token(), "t");  // the saved token goes to the named server
}

TEST_F(ResolveTest, NotLoggedInAndBadConfig) {
  // Naming a server is not enough: without a file there is no token.
  auto ac = cmd::newAuthenticatedClient(WithServer("http://127.0.0.1:1"));
  ASSERT_FALSE(ac.ok());
  EXPECT_EQ(ac.error().message(), "not logged in; run `oxlen-console auth login` first");

  // The unclosed bracket is invalid YAML. Only the prefix is compared, as the rest is the parser's
  // wording.
  Save("server: [a\n");
  ac = cmd::newAuthenticatedClient(WithServer(""));
  ASSERT_FALSE(ac.ok());
  EXPECT_EQ(ac.error().message().rfind("parse config: ", 0), 0u) << ac.error().message();

  // Here the path itself is an error, which must come back word for word, ahead of the login
  // check.
  cmd::Session homeless = WithServer("");
  homeless.config_path = base::errorf("resolve home dir: $HOME is not defined");
  ac = cmd::newAuthenticatedClient(homeless);
  ASSERT_FALSE(ac.ok());
  EXPECT_EQ(ac.error().message(), "resolve home dir: $HOME is not defined");
}

}  // namespace
