// The fixture of the domain commands' tests that run the commands in this process, against the
// loopback console of DomainConsoleTest. Header only: it builds on the command library, which
// only the command tests link.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/io.h"
#include "cmd/root.h"
#include "testing/domain_console.h"

namespace testing_support {

class DomainCmdTest : public DomainConsoleTest {
 protected:
  void SetUp() override {
    DomainConsoleTest::SetUp();
    session_.config_path = config_path();
  }

  // Runs "oxlen-console <args>" with session_ and |input| as standard input; returns the error text
  // ("" on success). Standard output is in out().
  std::string Run(const std::vector<std::string>& args, const std::string& input = "",
                  base::Writer* out = nullptr) {
    out_.clear();
    in_ = std::make_unique<base::StringReader>(input);
    cmd::Session session = session_;
    session.out = out ? out : &out_;
    session.err = &err_;
    session.in = in_.get();
    root_ = cmd::NewRoot(session);
    base::Error err = root_->Execute(args);
    return err ? err.message() : "";
  }
  const std::string& out() const { return out_.str(); }

  cmd::Session session_;  // what the commands run with: the fixture's configuration
  std::unique_ptr<cli::Command> root_;

 private:
  base::StringWriter out_;
  base::StringWriter err_;
  std::unique_ptr<base::StringReader> in_;
};

}  // namespace testing_support
