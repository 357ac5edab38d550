/*
 * Checks the generated command reference at three levels: single sections of the real command
 * tree, the complete text for a small synthetic tree, and the behaviour when writes fail. The
 * helpers render a tree to a string and cut out sections or listed paths, so a test can compare
 * just the part it is about. The synthetic tree gathers the unusual texts, flags and hidden
 * commands in one place. The failure tests use a counting writer first, then a real pipe and
 * device.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "cli/builtin_commands.h"
#include "cmd/llms_document.h"
#include "cmd/root.h"
#include "testing/writers.h"
#include "version/build_version.h"

namespace cmd {
namespace {

using testing_support::FailingWriter;

// Renders the document in memory. An Error converts to true when it holds a failure, hence
// EXPECT_FALSE for success.
std::string docOf(const cli::Command& root) {
  base::StringWriter w;
  EXPECT_FALSE(writeLLMsDoc(w, root));
  return w.str();
}

// The text from the heading of |path|'s section up to the next section (or the end).
std::string sectionOf(const std::string& doc, const std::string& path) {
  // The closing backquote and newline are part of the search, so asking for "domain" cannot stop
  // at "domain logs".
  size_t at = doc.find("### `" + path + "`\n");
  if (at == std::string::npos) return "";
  // Sections are separated by a blank line, and the match starts at that line's newline. Adding 1
  // keeps this newline in the result, so a section followed by another ends in "\n\n", just as it
  // was written.
  size_t next = doc.find("\n### ", at);
  return doc.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at);
}

// Covers a whole section with real flags: they are sorted by name, booleans have no type label,
// and a default is shown for --tail only, because false and empty defaults are suppressed. The
// "(default: domain)" of --container is part of its usage text.
TEST(LLMsDocTest, DomainLogsSection) {
  auto root = NewRoot(Session());
  EXPECT_EQ(sectionOf(docOf(*root), "oxlen-console domain logs"),
            "### `oxlen-console domain logs`\n"
            "\n"
            "Print a domain's container logs\n"
            "\n"
            "Print logs from a DomainDeployment's pod.\n"
            "\n"
            "By default, prints the most recent lines and exits. Use -f to stream\n"
            "live until Ctrl-C. The operator runs a single main container named\n"
            "\"domain\" per pod; for sidecars (e.g. promtail on logged workloads) use\n"
            "-c <container>.\n"
            "\n"
            "**Usage:** `oxlen-console domain logs <id> [flags]`\n"
            "\n"
            "**Flags:**\n"
            "\n"
            "- `--container` (`-c`) *string*: container name (default: domain)\n"
            "- `--follow` (`-f`): stream logs live (Ctrl-C to stop)\n"
            "- `--previous`: logs from the last crashed container\n"
            "- `--since` *string*: start from N ago (e.g. 5m, 1h)\n"
            "- `--tail` *int*: lines to seed with (max 10000) (default `100`)\n"
            "\n");
}

// The paths in backquotes of the lines of |doc| that start with |lead|, from |from| on up to
// |to| ("" for the end).
std::vector<std::string> pathsListed(const std::string& doc, std::string_view lead,
                                     const std::string& from, const std::string& to) {
  // The search for the end starts at the beginning of the range. When the start text is absent,
  // begin is npos and the loop does not run, so the result is empty.
  size_t begin = doc.find(from), end = to.empty() ? doc.size() : doc.find(to, begin);
  std::vector<std::string> out;
  for (size_t pos = begin, eol; pos < end && (eol = doc.find('\n', pos)) != std::string::npos;
       pos = eol + 1) {
    std::string_view line = std::string_view(doc).substr(pos, eol - pos);
    // Requiring a closing backquote skips lines with text after the path, such as a flag with its
    // description. For "- `app zed`", 11 characters long, the lead takes 3 and the backquote 1,
    // which leaves the 7 of "app zed".
    if (line.starts_with(lead) && line.ends_with("`")) {
      out.emplace_back(line.substr(lead.size(), line.size() - lead.size() - 1));
    }
  }
  return out;
}

TEST(LLMsDocTest, CommandPrintsProgramInVisitingOrder) {
  auto root = NewRoot(Session());
  base::StringWriter out, err;
  root->SetOut(&out);
  root->SetErr(&err);
  // Running the tree also adds the framework's help and completion commands, which stay out.
  ASSERT_FALSE(root->Execute({"llms", "extra"}));
  EXPECT_EQ(err.str(), "");
  // The second rendering uses the same tree after it has run, so both texts see the same added
  // commands.
  EXPECT_EQ(out.str(), docOf(*root));

  std::vector<std::string> want;
  for (const char* p : {"auth", "auth login", "auth logout", "auth whoami", "domain",
                        "domain delete", "domain deploy", "domain get", "domain list",
                        "domain logs", "domain status", "llms", "upgrade", "version"}) {
    want.push_back(std::string("oxlen-console ") + p);
  }
  // The index and the section headings must each list exactly these paths in this order, parents
  // directly before their children.
  EXPECT_EQ(commandPaths(*root), want);
  const std::string& doc = out.str();
  EXPECT_EQ(pathsListed(doc, "- `", "## Command index", "## Commands"), want);
  EXPECT_EQ(pathsListed(doc, "### `", "## Commands", ""), want);

  std::string llms = sectionOf(doc, "oxlen-console llms");
  EXPECT_NE(llms.find("**Usage:** `oxlen-console llms`\n"), std::string::npos);
  // Having just run, llms carries a help flag, and that alone must not produce a flags section.
  EXPECT_EQ(llms.find("**Flags:**"), std::string::npos);
  // --output is a persistent flag of domain: it is listed there, adds no " [flags]" to that usage
  // line, and is not repeated under domain list.
  EXPECT_NE(sectionOf(doc, "oxlen-console domain").find("- `--output` (`-o`)"), std::string::npos);
  EXPECT_NE(doc.find("**Usage:** `oxlen-console domain`\n"), std::string::npos);
  EXPECT_EQ(sectionOf(doc, "oxlen-console domain list").find("--output"), std::string::npos);
}

// app: only a hidden global flag; framework commands; a hidden branch; the odd cases of texts,
// flags and usage lines.
struct SyntheticTree {
  std::unique_ptr<cli::Command> root = std::make_unique<cli::Command>("app", "The app", "The app");
  // The flags are bound to these members by address, so the fixture must stay alive and in place
  // while root is in use.
  std::string s1, s2, s3, s4;
  int64_t n1 = 0, n2 = 0;
  bool b1 = false, b2 = false;
  std::vector<std::string> list;

  SyntheticTree() {
    // As the only global flag is hidden, the "Global flags" heading must disappear as well.
    root->PersistentFlags().StringVar(&s1, "token", "", "", "secret")->hidden = true;
    root->AddCommand(cli::NewHelpCommand());
    root->AddCommand(cli::NewCompletionCommand());

    // The long text equals the short one once trimmed, so the section prints it a single time.
    auto* alpha = root->AddCommand(std::make_unique<cli::Command>(
        "alpha", "Alpha first line\nsecond line", "  Alpha first line\nsecond line\n\t"));
    // Trims to nothing, so no examples block appears.
    alpha->example = " \n\t \n";
    // With just a hidden flag and the help flag, alpha gets neither a flags section nor "
    // [flags]".
    alpha->LocalFlags().BoolVar(&b1, "quiet", "q", false, "hidden one")->hidden = true;
    alpha->InitHelpFlag();
    // The parent's list shows the trimmed first line, "Inner one", while the command's own section
    // keeps the short text untouched.
    alpha->AddCommand(std::make_unique<cli::Command>("inner", "  Inner one \nInner two"));
    // Without a short text the list entry has no dash. The path uses "kid" alone; the usage line
    // keeps "<x>".
    auto* kid = alpha->AddCommand(std::make_unique<cli::Command>("kid <x>", ""));
    // Added out of name order to exercise the sorting. Defaults of 0, an empty list and blanks are
    // left out, whereas true and 3 are shown.
    kid->LocalFlags().IntVar(&n1, "count", "", 0, "how many");
    kid->LocalFlags().StringSliceVar(&list, "names", "n", {}, "  names\n");
    kid->LocalFlags().StringVar(&s2, "label", "", "  ", "");
    kid->LocalFlags().BoolVar(&b2, "all", "a", true, "everything");
    kid->LocalFlags().IntVar(&n2, "level", "l", 3, "level");

    auto* ghost = root->AddCommand(std::make_unique<cli::Command>("ghost", "Hidden"));
    ghost->hidden = true;
    // Not hidden itself, but the walk does not descend into ghost, so it must be absent too.
    ghost->AddCommand(std::make_unique<cli::Command>("spirit", "Below a hidden one"));

    auto* beta =
        root->AddCommand(std::make_unique<cli::Command>("beta [name]", "Beta", "Beta long."));
    // Listed under beta's flags, yet as a persistent flag it does not add " [flags]" to the usage
    // line.
    beta->PersistentFlags().StringVar(&s3, "mode", "m", "fast", "mode");
    // Only the outer whitespace is trimmed: the first line loses its indent and the second keeps
    // it.
    beta->example = "\n  app beta run\n  app beta walk\n";

    auto* zed = root->AddCommand(std::make_unique<cli::Command>("zed", "Zed"));
    // The flag added next is still listed; only the usage line is affected.
    zed->disable_flags_in_use_line = true;
    zed->LocalFlags().StringVar(&s4, "zap", "", "", "zap it");
  }
};

TEST(LLMsDocTest, SyntheticTreeWhole) {
  SyntheticTree t;
  // The version comes from the build, but the platform is spelled out, so this expectation holds
  // only for a linux/amd64 build.
  EXPECT_EQ(docOf(*t.root),
            "# app\n\n"
            "> The app\n\n"
            "- **Version:** `" +
                std::string(version::Version) +
                "`\n"
                "- **Platform:** `linux/amd64`\n"
                "- **Generated by:** `app llms`\n\n"
                "## Command index\n\n"
                "- `app alpha`\n"
                "- `app alpha inner`\n"
                "- `app alpha kid`\n"
                "- `app beta`\n"
                "- `app zed`\n"
                "\n## Commands\n\n"
                "### `app alpha`\n\n"
                "Alpha first line\nsecond line\n\n"
                "**Usage:** `app alpha`\n\n"
                "**Subcommands:**\n\n"
                "- `app alpha inner` — Inner one\n"
                "- `app alpha kid`\n"
                "\n"
                "### `app alpha inner`\n\n"
                "  Inner one \nInner two\n\n"
                "**Usage:** `app alpha inner`\n\n"
                "### `app alpha kid`\n\n"
                "**Usage:** `app alpha kid <x> [flags]`\n\n"
                "**Flags:**\n\n"
                "- `--all` (`-a`): everything (default `true`)\n"
                "- `--count` *int*: how many\n"
                "- `--label` *string*\n"
                "- `--level` (`-l`) *int*: level (default `3`)\n"
                "- `--names` (`-n`) *stringSlice*: names\n"
                "\n"
                "### `app beta`\n\n"
                "Beta\n\n"
                "Beta long.\n\n"
                "**Usage:** `app beta [name]`\n\n"
                "**Flags:**\n\n"
                "- `--mode` (`-m`) *string*: mode (default `fast`)\n"
                "\n"
                "**Examples:**\n\n```\napp beta run\n  app beta walk\n```\n\n"
                "### `app zed`\n\n"
                "Zed\n\n"
                "**Usage:** `app zed`\n\n"
                "**Flags:**\n\n"
                "- `--zap` *string*: zap it\n"
                "\n");
}

// The header compares the two descriptions as they stand, unlike command sections, which trim both
// first. So "S" and " S\n" count as different and S is printed twice, while two equal " S " texts
// print once with their spaces kept.
TEST(LLMsDocTest, HeaderLongDescriptionComparedUntrimmed) {
  struct Case {
    std::string short_desc, long_desc, want_head;
  } cases[] = {
      {"S", "S", "# r\n\n> S\n\n- **"},
      {"S", " S\n", "# r\n\n> S\n\nS\n\n- **"},
      {" S ", " S ", "# r\n\n>  S \n\n- **"},
      {"", "Long.", "# r\n\nLong.\n\n- **"},
      {"", "", "# r\n\n- **"},
  };
  for (const Case& c : cases) {
    cli::Command root("r", c.short_desc, c.long_desc);
    std::string doc = docOf(root);
    // Each expected head runs up to the version bullet, which proves that nothing else was written
    // before it.
    EXPECT_EQ(doc.substr(0, c.want_head.size()), c.want_head) << c.long_desc;
    // No visible command: the document ends with the commands heading.
    EXPECT_TRUE(doc.ends_with("## Command index\n\n\n## Commands\n\n")) << doc;
  }
}

TEST(LLMsDocTest, OneWritePerPieceAndStopAtFirstFailure) {
  auto root = NewRoot(Session());
  // The limit is far above the number of pieces, so this run accepts everything and records each
  // write separately.
  FailingWriter all("write failed", 1 << 30);
  ASSERT_FALSE(writeLLMsDoc(all, *root));
  EXPECT_EQ(all.accepted[0], "# oxlen-console\n\n");
  EXPECT_NE(std::find(all.accepted.begin(), all.accepted.end(),
                      "- `--tail` *int*: lines to seed with (max 10000) (default `100`)\n"),
            all.accepted.end());
  std::string whole;
  for (const auto& w : all.accepted) whole += w;

  // Fails the first, second, seventh and last write in turn; all.writes is the count of a complete
  // run. With 7, six pieces are accepted and the seventh is refused, and the count must stay at 7
  // because later pieces never reach the writer.
  for (int fail_at : {1, 2, 7, all.writes}) {
    // Accepts the writes before the |fail_at|-th (counting from 1) and fails every later one.
    FailingWriter w("write failed " + std::to_string(fail_at), fail_at - 1);
    base::Error err = writeLLMsDoc(w, *root);
    EXPECT_EQ(err.message(), "write failed " + std::to_string(fail_at));
    EXPECT_EQ(w.writes, fail_at) << "writes after the failure";
    std::string written;
    for (const auto& s : w.accepted) written += s;
    // What got through must be an unbroken beginning of the full document, with no piece skipped.
    EXPECT_TRUE(whole.starts_with(written));
    EXPECT_EQ(w.accepted.size(), static_cast<size_t>(fail_at - 1));
  }
}

TEST(LLMsDocTest, ClosedPipeAndFullDevice) {
  auto root = NewRoot(Session());
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // With no reader left, writing to the pipe fails with EPIPE.
  close(fds[0]);
  // By default the signal would end the test process before write could return its error. The
  // setting is process-wide and is not restored here.
  signal(SIGPIPE, SIG_IGN);
  base::FdWriter pipe_writer(fds[1], "/dev/stdout");
  EXPECT_EQ(writeLLMsDoc(pipe_writer, *root).message(), "write /dev/stdout: broken pipe");
  close(fds[1]);

  // This device opens normally but refuses every write with ENOSPC. The path given to the writer
  // is just the name shown in the message.
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  base::FdWriter full_writer(full, "/dev/stdout");
  EXPECT_EQ(writeLLMsDoc(full_writer, *root).message(),
            "write /dev/stdout: no space left on device");
  close(full);
}

}  // namespace
}  // namespace cmd
