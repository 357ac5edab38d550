// A loopback console that serves the domain endpoints from settable canned answers, and a
// signed-in configuration pointing at it: the fixture of the domain commands' tests, whether they
// run the commands in this process or the built program.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/http_server.h"
#include "testing/temp_dir.h"

namespace testing_support {

// What the console answers; set fields before running a command.
struct Answers {
  std::string list = "[]";                             // GET /api/v1/domains
  std::string domain = R"({"id":"d1","name":"web"})";  // GET /api/v1/domains/{id}
  std::string status = R"({"id":"d1","name":"web","phase":"Ready"})";
  int domain_status = 200;  // of GET /api/v1/domains/{id} and its status
  std::string created = R"({"id":"n1","name":"web","status":"Pending"})";  // POST
  int change_status = 200;                                                 // PATCH, DELETE, POST
  std::string logs = "line 1\nline 2\n";  // GET .../logs, then silence while |follow_forever|
  bool follow_forever = false;
  bool hold_open = false;  // the JSON answers' bodies never end: no last chunk follows their bytes
};

// A configuration in a temporary directory (config_path()) that holds the console's address and
// a token, for the length of each test.
class DomainConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override;

  std::string config_path() const { return dir_.file("config.yaml"); }
  void SaveConfig(const std::string& yaml);

  // The requests made to the domain endpoints (other paths, such as the upgrade check, left out).
  std::vector<Seen> DomainRequests();

  TempDir dir_;
  HttpServer server_;
  Answers answers_;

 private:
  void Serve();
};

}  // namespace testing_support
