#include "cmd/domain_delete.h"

#include <string>
#include <vector>

#include "base/terminal_text.h"
#include "base/utf8.h"
#include "cmd/domain_completion.h"
#include "cmd/session.h"

namespace cmd {
namespace {

// The delete command's flag values.
struct deleteFlags {
  bool yes = false;
};

// The prompt's line is read in chunks of this size, like a buffered terminal reader.
constexpr size_t kReadBuffer = 4096;

// Decides whether an answer line, fed byte by byte up to its line feed, is "y" or "yes" once
// trimmed of white space (IsSpace: the Unicode blanks too) and lower-cased. It keeps only what can
// still become yes, the letters so far and the first bytes of a rune that may be a blank, so a
// person may type any number of blanks around the answer, and input that can no longer be yes
// (</dev/zero) is known at its first byte.
class YesAnswer {
 public:
  // Takes the next byte (never the line feed); false once the line can no longer be yes, after
  // which nothing more is taken.
  bool Add(char c) {
    const auto b = static_cast<unsigned char>(c);
    if (rune_.empty() && b < 0x80) return base::IsSpace(b) ? Blank() : Letter(c);
    rune_.push_back(c);
    // The blanks beyond ASCII (U+0085, U+00A0, U+1680, U+2000 to U+3000) take two or three bytes;
    // every other rune, and every invalid byte, is neither a blank nor a letter of "yes".
    const auto lead = static_cast<unsigned char>(rune_[0]);
    const size_t want = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : 0;
    if (want == 0 || (rune_.size() > 1 && (b & 0xC0) != 0x80)) return false;
    if (rune_.size() < want) return true;
    size_t width;
    const uint32_t r = base::DecodeRune(rune_, &width);
    rune_.clear();
    return width == want && base::IsSpace(r) && Blank();
  }

  // True when the line fed so far, now ended, is yes.
  bool Yes() const { return rune_.empty() && (word_ == "y" || word_ == "yes"); }

 private:
  // A blank after the word ends it: it must be whole by then, and only blanks may follow.
  bool Blank() {
    if (word_.empty()) return true;
    done_ = true;
    return word_ == "y" || word_ == "yes";
  }
  bool Letter(char c) {
    if (done_ || word_.size() == 3) return false;
    word_ += base::LowerASCII(c);
    return std::string_view("yes").starts_with(word_);
  }

  std::string word_;   // the answer's letters so far, lower-cased: "", "y", "ye" or "yes"
  bool done_ = false;  // a blank followed the word
  std::string rune_;   // the first bytes of a rune beyond ASCII
};

}  // namespace

std::unique_ptr<cli::Command> newDomainDeleteCmd(const Session& s) {
  auto c = std::make_unique<cli::Command>(
      "delete <id>", "Delete a domain",
      "Delete a DomainDeployment. The operator's finalizer tears down the\nDeployment, Service, "
      "Ingress, and ConfigMaps owned by the domain. PVCs\nare preserved unless the CR had "
      "spec.storage.reclaimOnDelete=true.");
  c->exact_args = 1;
  c->complete_args = completeDomainIDs(s);
  auto* opts = c->Own<deleteFlags>();
  c->LocalFlags().BoolVar(&opts->yes, "yes", "y", false, "skip the confirmation prompt");
  c->run = [opts, &s](cli::Command& self, const std::vector<std::string>& args) {
    return runDomainDelete(self.Context(), self.OutOrStdout(), self.InOrStdin(), s, args[0],
                           opts->yes);
  };
  return c;
}

base::Result<bool> confirm(base::Writer& out, base::Reader& in, std::string_view prompt) {
  // The answer decides, not the prompt: a prompt that cannot be shown still reads the line.
  (void)out.Write(prompt);
  YesAnswer answer;
  char buf[kReadBuffer];
  for (;;) {
    auto n = in.Read(buf, sizeof buf);
    if (!n.ok()) return n.error();
    if (*n == 0) return answer.Yes();
    // Bytes after the line feed are dropped: only one answer is ever read.
    for (size_t i = 0; i < *n; ++i) {
      if (buf[i] == '\n') return answer.Yes();
      if (!answer.Add(buf[i])) return false;
    }
  }
}

base::Error runDomainDelete(const base::Context& ctx, base::Writer& out, base::Reader& in,
                            const Session& s, std::string_view id, bool yes) {
  if (id.empty()) return base::errorf("id required");
  auto ac = newAuthenticatedClient(s);
  if (!ac.ok()) return ac.error();
  // Fetched also with --yes: an unknown id fails here, and the name is shown at the end.
  auto domain = ac->client.GetDomain(ctx, id);
  if (!domain.ok()) return domain.error();
  if (!yes) {
    const std::string prompt =
        "Delete domain " + base::GoQuote(domain->Name) + " (id=" + std::string(id) + ")? [y/N] ";
    auto ok = confirm(out, in, prompt);
    if (!ok.ok()) return ok.error();
    if (!*ok) {
      // Declining is a success, reported on a best-effort line.
      (void)out.Write("Aborted.\n");
      return base::Error();
    }
  }
  if (base::Error err = ac->client.DeleteDomain(ctx, id)) return err;
  // The deletion has started; a line that cannot be written does not undo that.
  (void)out.Write(
      base::TerminalText(out, "Deleting " + domain->Name + " (id=" + std::string(id) + ")") +
      "\u2026\n");
  return base::Error();
}

}  // namespace cmd
