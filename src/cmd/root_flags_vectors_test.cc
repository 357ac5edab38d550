// Every argument vector of tests/vectors/flags.jsonl against the real tree, with the handlers
// and the pre-run hook replaced by recorders.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/io.h"
#include "cli/help.h"
#include "cmd/root.h"
#include "testing/vectors.h"

namespace {

using nlohmann::json;

// Turns a parsed flag value into JSON so that it can be compared with the flags a vector expects.
// Lists are converted item by item through recursion. A kind without a case of its own becomes
// null, which then differs from any other expected value.
json ToJson(const base::Value& v) {
  switch (v.kind()) {
    case base::Value::Kind::kBool:
      return v.as_bool();
    case base::Value::Kind::kInt:
      return v.as_int();
    case base::Value::Kind::kString:
      return v.as_string();
    case base::Value::Kind::kList: {
      json list = json::array();
      for (const auto& item : v.as_list()) list.push_back(ToJson(item));
      return list;
    }
    default:
      return nullptr;
  }
}

// What the handler saw: the command, its positional arguments, and every flag the command can
// see that was set, with its parsed value.
struct Run {
  std::string command;
  std::vector<std::string> args;
  json flags = json::object();
};

// The three lists together cover what the command can see. Should a name occur in two of them, the
// entry added last wins.
json ChangedFlags(cli::Command& c) {
  // A default json is null, which would not equal an expected {} when no flag was set.
  json out = json::object();
  auto add = [&](const cli::Flag* f) {
    if (f->changed) out[f->name] = ToJson(f->value->Get());
  };
  for (const auto& f : c.LocalFlags().flags()) add(f.get());
  for (const auto& f : c.PersistentFlags().flags()) add(f.get());
  for (const cli::Flag* f : c.InheritedFlags()) add(f);
  return out;
}

// The tree of NewRoot with recorders in place of handlers and hook; output captured.
struct RecordingTree {
  std::unique_ptr<cli::Command> root = cmd::NewRoot(cmd::Session());
  base::StringWriter out, err;
  std::optional<Run> run;
  bool hook_ran = false;

  // The recorders capture this, and the root holds pointers to out and err, so a tree has to stay
  // where it was constructed.
  RecordingTree() {
    root->SetOut(&out);
    root->SetErr(&err);
    root->persistent_pre_run = [this](cli::Command&) { hook_ran = true; };
    Replace(*root);
  }

  void Replace(cli::Command& c) {
    // A command without a handler keeps none, so the tree still treats it as it does in the
    // program.
    if (c.run) {
      c.run = [this](cli::Command& self, const std::vector<std::string>& args) {
        run = Run{self.CommandPath(), args, ChangedFlags(self)};
        return base::Error();
      };
    }
    for (const auto& child : c.Commands()) Replace(*child);
  }

  // The command with |path| ("oxlen-console domain"), which must exist.
  cli::Command* ByPath(const std::string& path) {
    cli::Command* c = root.get();
    // The first word is skipped as the root's own name, without comparing it. In "oxlen-console
    // domain get" the spaces are at 13 and 20, so the loop looks up "domain", then "get". For the
    // last word next is npos, and the huge count that results makes substr run to the end.
    size_t at = path.find(' ');
    while (at != std::string::npos) {
      size_t next = path.find(' ', at + 1);
      c = c->FindChild(path.substr(at + 1, next - at - 1));
      if (!c) return nullptr;
      at = next;
    }
    return c;
  }
};

std::string HelpOf(cli::Command& c) {
  base::StringWriter w;
  EXPECT_FALSE(cli::WriteHelp(c, w));
  return w.str();
}

TEST(FlagsVectors, EveryArgumentVector) {
  auto cases = testing_support::LoadVectors("flags.jsonl");
  ASSERT_FALSE(cases.empty());
  for (const auto& tc : cases) {
    std::vector<std::string> args = tc["args"].get<std::vector<std::string>>();
    const json& want = tc["output"];
    SCOPED_TRACE(tc["note"].get<std::string>() + ": " + tc["args"].dump());
    // A new tree for each case: set flags, captured output and the recorded run stay in it and
    // would carry over into the next one.
    RecordingTree tree;
    base::Error err = tree.root->Execute(args);
    EXPECT_EQ(tree.hook_ran, want["hook"].get<bool>());
    const std::string result = want["result"];
    if (result == "error") {
      EXPECT_EQ(err.message(), want["error"].get<std::string>());
      EXPECT_FALSE(tree.run.has_value());
      // The error travels only through the return value; printing it is left to cmd::Main.
      EXPECT_EQ(tree.out.str(), "");
    } else if (result == "run") {
      ASSERT_FALSE(err) << err.message();
      ASSERT_TRUE(tree.run.has_value());
      EXPECT_EQ(tree.run->command, want["command"].get<std::string>());
      EXPECT_EQ(tree.run->args, want["args"].get<std::vector<std::string>>());
      EXPECT_EQ(tree.run->flags, want["flags"]);
    } else if (result == "help") {
      ASSERT_FALSE(err) << err.message();
      EXPECT_FALSE(tree.run.has_value());
      cli::Command* shown = tree.ByPath(want["help_for"]);
      ASSERT_NE(shown, nullptr);
      EXPECT_EQ(tree.out.str(), HelpOf(*shown));
    } else {
      // The last kind ends without an error and without a handler; its output is checked only
      // where the vector mentions it.
      ASSERT_EQ(result, "other");
      ASSERT_FALSE(err) << err.message();
      EXPECT_FALSE(tree.run.has_value());
      if (want.contains("stderr")) {
        // The expected text is the stored string followed by the usage of each command in
        // usage_for, in that order, rendered from the tree at hand.
        std::string expected = want["stderr"];
        for (const auto& path : want.value("usage_for", json::array())) {
          base::StringWriter usage;
          ASSERT_FALSE(cli::WriteUsage(*tree.ByPath(path), usage));
          expected += usage.str();
        }
        EXPECT_EQ(tree.err.str(), expected);
      }
      if (want.contains("stdout")) {
        // Only that something was printed: the vector's own stdout value is not compared.
        EXPECT_NE(tree.out.str(), "");
      }
    }
  }
}

}  // namespace
