#include "cli/man_page.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "base/utf8.h"
#include "cli/command.h"
#include "cli/help.h"

namespace cli {
namespace {

// |text| (one line) as roff input text: backslashes and hyphens escaped (so that flags render
// as ASCII hyphens), runes beyond ASCII as \[uXXXX], control characters as spaces, and a
// leading "." or "'" guarded so that it does not start a request.
std::string Roff(std::string_view text) {
  std::string out;
  if (!text.empty() && (text[0] == '.' || text[0] == '\'')) out = "\\&";
  for (size_t i = 0, width = 0; i < text.size(); i += width) {
    uint32_t r = base::DecodeRune(text.substr(i), &width);
    if (r == '\\') {
      out += "\\e";
    } else if (r == '-') {
      out += "\\-";
    } else if (r < 0x20 || r == 0x7F) {
      out += ' ';
    } else if (r < 0x80) {
      out += static_cast<char>(r);
    } else {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\[u%04X]", static_cast<unsigned>(r));
      out += buf;
    }
  }
  return out;
}

// Roff for a quoted macro argument, where a double quote would end the argument.
std::string RoffArg(std::string_view text) {
  std::string out;
  for (char ch : Roff(text)) out += ch == '"' ? std::string("\\(dq") : std::string(1, ch);
  return "\"" + out + "\"";
}

std::string Bold(std::string_view text) { return "\\fB" + Roff(text) + "\\fR"; }

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (size_t start = 0;;) {
    size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

bool Blank(std::string_view line) { return base::TrimSpace(line).empty(); }

// |text| as filled roff input: its words, one space apart, on lines of at most 80 bytes where
// the words allow (the formatter fills them again; shorter input lines are easier to read and
// to diff).
std::string Filled(std::string_view text) {
  constexpr size_t kWidth = 80;
  std::string out, line;
  for (size_t i = 0; i < text.size();) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) i++;
    size_t end = i;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\n') end++;
    if (end == i) break;
    const std::string word = Roff(text.substr(i, end - i));
    i = end;
    if (!line.empty() && line.size() + 1 + word.size() > kWidth) {
      out += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  return line.empty() ? out : out + line + "\n";
}

// Paragraphs separated by blank lines, the first right after the section heading (which starts
// a paragraph itself). A paragraph with an indented line (a listing, an example) keeps its lines
// as they are; the others are filled by the formatter.
std::string Paragraphs(std::string_view text) {
  std::vector<std::string_view> lines = Lines(text);
  std::string out;
  bool first = true;
  for (size_t i = 0; i < lines.size();) {
    if (Blank(lines[i])) {
      i++;
      continue;
    }
    size_t end = i;
    bool indented = false;
    for (; end < lines.size() && !Blank(lines[end]); end++) {
      indented = indented || lines[end][0] == ' ' || lines[end][0] == '\t';
    }
    if (!first) out += ".PP\n";
    first = false;
    if (indented) {
      out += ".nf\n";
      for (; i < end; i++) out += Roff(lines[i]) + "\n";
      out += ".fi\n";
    } else {
      std::string paragraph;
      for (; i < end; i++) paragraph += std::string(lines[i]) + "\n";
      out += Filled(paragraph);
    }
  }
  return out;
}

// One tagged paragraph per visible flag, sorted by name, as help lists them.
std::string FlagList(std::vector<Flag*> flags) {
  std::erase_if(flags, [](const Flag* f) { return f->hidden; });
  std::sort(flags.begin(), flags.end(), [](Flag* a, Flag* b) { return a->name < b->name; });
  std::string out;
  for (const Flag* f : flags) {
    std::string tag = f->shorthand.empty() ? "" : Bold("-" + f->shorthand) + ", ";
    tag += Bold("--" + f->name);
    if (std::string type = FlagTypeWord(*f); !type.empty()) tag += " \\fI" + Roff(type) + "\\fR";
    out += ".TP\n" + tag + "\n" + Filled(f->usage + FlagDefaultSuffix(*f));
  }
  return out;
}

std::vector<Command*> PageChildren(const Command& c) {
  std::vector<Command*> out;
  for (const auto& child : c.Commands()) {
    if (child->IsAvailableCommand()) out.push_back(child.get());
  }
  return out;
}

void CollectPages(Command& c, std::vector<Command*>& out) {
  out.push_back(&c);
  for (Command* child : PageChildren(c)) CollectPages(*child, out);
}

}  // namespace

std::string ManPageName(const Command& c) {
  std::string name = c.CommandPath();
  std::replace(name.begin(), name.end(), ' ', '-');
  return name;
}

std::vector<Command*> ManPageCommands(Command& root) {
  root.InitDefaultCommands();
  std::vector<Command*> out;
  CollectPages(root, out);
  return out;
}

base::Error WriteManPage(Command& c, const ManOptions& opts, base::Writer& w) {
  c.InitHelpFlag();
  std::string name = ManPageName(c);
  std::string upper = name;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
  std::string page = ".\\\" Generated from the command tree of " + Roff(c.Root()->Name()) +
                     "; edit the commands, not this page.\n";
  // The date stays as written ("2026-12-17", no escaped hyphens), so that formatters read it.
  page += ".TH " + RoffArg(upper) + " 1 \"" + opts.date + "\" " + RoffArg(opts.source) + " " +
          RoffArg(opts.manual) + "\n";
  page += ".SH NAME\n" + Filled(name + " - " + std::string(Lines(c.short_desc)[0]));

  std::vector<Command*> children = PageChildren(c);
  page += ".SH SYNOPSIS\n.nf\n";
  const std::string path = c.CommandPath();
  page += Bold(path) + Roff(c.UseLine().substr(path.size())) + "\n";
  if (!children.empty()) page += Bold(path) + " [command]\n";
  page += ".fi\n";

  std::string_view description = c.long_desc.empty() ? c.short_desc : c.long_desc;
  if (!Blank(description)) page += ".SH DESCRIPTION\n" + Paragraphs(description);

  if (!children.empty()) {
    page += ".SH COMMANDS\n";
    for (const Command* child : children) {
      page += ".TP\n" + Bold(child->Name()) + "\n" + Filled(child->short_desc);
    }
  }
  if (std::string own = FlagList(OwnFlags(c)); !own.empty()) page += ".SH OPTIONS\n" + own;
  if (std::string inherited = FlagList(c.InheritedFlags()); !inherited.empty()) {
    page += ".SH OPTIONS INHERITED FROM PARENT COMMANDS\n" + inherited;
  }
  if (!Blank(c.example)) {
    page += ".SH EXAMPLES\n.nf\n";
    for (std::string_view line : Lines(c.example)) page += Roff(line) + "\n";
    page += ".fi\n";
  }
  for (const ManSection& s : opts.sections) {
    page += ".SH " + RoffArg(s.title) + "\n";
    for (const auto& [tag, text] : s.items) {
      page += ".TP\n" + Bold(tag) + "\n" + Filled(text);
    }
  }

  std::vector<const Command*> related;
  if (c.Parent()) related.push_back(c.Parent());
  related.insert(related.end(), children.begin(), children.end());
  if (!related.empty()) {
    page += ".SH \"SEE ALSO\"\n";
    for (size_t i = 0; i < related.size(); i++) {
      page += ".BR " + Roff(ManPageName(*related[i])) + " (1)" +
              (i + 1 < related.size() ? "," : "") + "\n";
    }
  }
  return w.Write(page);
}

}  // namespace cli
