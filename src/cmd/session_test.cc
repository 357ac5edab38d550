#include "cmd/session.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "cmd/root.h"
#include "testing/file_io.h"
#include "testing/temp_dir.h"

namespace {

// Runs |fn| against the real tree with OXLEN_CONFIG in a temp dir holding |file| (when given).
class ResolveTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("OXLEN_CONFIG", dir_.file("config.yaml").c_str(), 1); }
  void TearDown() override { unsetenv("OXLEN_CONFIG"); }
  void Save(const std::string& yaml) { testing_support::WriteFile(dir_.file("config.yaml"), yaml); }
  // The "domain list" command after parsing |server_flag| (nullptr: flag not given).
  cli::Command* ListWithServer(const char* server_flag) {
    root_ = cmd::NewRoot();
    cli::Command* list = root_->FindChild("domain")->FindChild("list");
    if (server_flag) {
      EXPECT_FALSE(list->LookupFlag("server")->Set(server_flag));
    }
    return list;
  }
  testing_support::TempDir dir_;
  std::unique_ptr<cli::Command> root_;
};

TEST_F(ResolveTest, FlagThenSavedThenDefault) {
  auto r = cmd::resolveServer(*ListWithServer(nullptr));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->server, config::DefaultServer);

  Save("server: http://saved//\ntoken: t\n");
  r = cmd::resolveServer(*ListWithServer(""));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->server, "http://saved//");  // unchanged: New strips the slashes

  r = cmd::resolveServer(*ListWithServer("http://flag"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->server, "http://flag");

  auto ac = cmd::newAuthenticatedClient(*ListWithServer("http://flag/"));
  ASSERT_TRUE(ac.ok());
  EXPECT_EQ(ac->client.server(), "http://flag");
  EXPECT_EQ(ac->client.token(), "t");  // the saved token goes to the named server
}

TEST_F(ResolveTest, NotLoggedInAndBadConfig) {
  auto ac = cmd::newAuthenticatedClient(*ListWithServer("http://127.0.0.1:1"));
  ASSERT_FALSE(ac.ok());
  EXPECT_EQ(ac.error().message(), "not logged in; run `oxlen-console auth login` first");

  Save("server: [a\n");
  ac = cmd::newAuthenticatedClient(*ListWithServer(nullptr));
  ASSERT_FALSE(ac.ok());
  EXPECT_EQ(ac.error().message().rfind("parse config: ", 0), 0u) << ac.error().message();
}

}  // namespace
