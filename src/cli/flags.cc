/*
 * Binds typed flags to caller variables and walks a command line to set them. Registration writes
 * the default into the variable, wraps its pointer in a FlagValue and hands that to Add, which
 * keeps the Flag in flags_. ParseFlags separates positional words from flags; ParseLong and
 * ParseShorts find a flag through the resolver and call Flag::Set, which passes the text to the
 * typed value and marks the flag changed on success. The values hold raw pointers, so a bound
 * variable must outlive their use.
 */
#include "cli/flags.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/utf8.h"
#include "cli/csv_record.h"
#include "cli/strconv.h"

namespace cli {
namespace {

class StringValue : public FlagValue {
 public:
  explicit StringValue(std::string* p) : p_(p) {}
  std::string_view Type() const override { return "string"; }
  base::Error Set(std::string_view text) override {
    *p_ = std::string(text);
    return base::Error();
  }
  base::Value Get() const override { return base::Value::String(*p_); }

 private:
  std::string* p_;
};

class IntValue : public FlagValue {
 public:
  explicit IntValue(int64_t* p) : p_(p) {}
  std::string_view Type() const override { return "int"; }
  base::Error Set(std::string_view text) override {
    // Parses into a temporary first, so a rejected text leaves the bound integer as it was.
    auto v = ParseInt64(text);
    if (!v.ok()) return v.error();
    *p_ = *v;
    return base::Error();
  }
  base::Value Get() const override { return base::Value::Int(*p_); }

 private:
  int64_t* p_;
};

class BoolValue : public FlagValue {
 public:
  explicit BoolValue(bool* p) : p_(p) {}
  std::string_view Type() const override { return "bool"; }
  base::Error Set(std::string_view text) override {
    auto v = ParseBool(text);
    if (!v.ok()) return v.error();
    *p_ = *v;
    return base::Error();
  }
  base::Value Get() const override { return base::Value::Bool(*p_); }

 private:
  bool* p_;
};

// Each value given is one comma-separated record; the first replaces the default, later ones
// append to it.
class StringSliceValue : public FlagValue {
 public:
  explicit StringSliceValue(std::vector<std::string>* p) : p_(p) {}
  std::string_view Type() const override { return "stringSlice"; }
  base::Error Set(std::string_view text) override {
    std::vector<std::string> items;
    // An empty text means no items, so --item "" empties the default list; ReadCSVRecord would
    // fail with "EOF" on it.
    if (!text.empty()) {
      auto rec = ReadCSVRecord(text);
      if (!rec.ok()) return rec.error();
      items = std::move(*rec);
    }
    // Reached only after parsing succeeded, so a bad value changes neither the list nor set_. With
    // default {x}, the value "a" gives {a} and a following "b,c" gives {a, b, c}.
    if (!set_) p_->clear();
    p_->insert(p_->end(), items.begin(), items.end());
    set_ = true;
    return base::Error();
  }
  base::Value Get() const override {
    base::ValueList items;
    for (const auto& s : *p_) items.push_back(base::Value::String(s));
    return base::Value::List(std::move(items));
  }

 private:
  std::vector<std::string>* p_;
  bool set_ = false;
};

// Default text of a list: its items in brackets, comma-separated ("[]" when empty).
std::string SliceDefText(const std::vector<std::string>& v) {
  std::string s = "[";
  for (size_t i = 0; i < v.size(); i++) {
    if (i) s += ",";
    s += v[i];
  }
  return s + "]";
}

}  // namespace

base::Error Flag::Set(std::string_view text) {
  // Returning here leaves changed untouched, so a mark from an earlier accepted value stays.
  if (base::Error err = value->Set(text)) {
    std::string who = shorthand.empty() ? "--" + name : "-" + shorthand + ", --" + name;
    return base::errorf("invalid argument " + base::GoQuote(text) + " for " + base::GoQuote(who) +
                        " flag: " + err.message());
  }
  changed = true;
  return base::Error();
}

Flag* FlagSet::Add(std::unique_ptr<FlagValue> v, std::string name, std::string shorthand,
                   std::string usage) {
  // size() counts bytes, so a multi-byte character is refused as a shorthand. The empty check
  // comes before shorthand[0] is used, and flags without a shorthand do not clash with each other.
  if (shorthand.size() > 1 || Lookup(name) ||
      (!shorthand.empty() && ShorthandLookup(shorthand[0]))) {
    std::fprintf(stderr, "flag redefined or bad shorthand: %s\n", name.c_str());
    std::abort();
  }
  auto f = std::make_unique<Flag>();
  f->name = std::move(name);
  f->shorthand = std::move(shorthand);
  f->usage = std::move(usage);
  f->value = std::move(v);
  flags_.push_back(std::move(f));
  // The Flag lives on the heap, so this pointer stays valid when flags_ grows and moves its
  // unique_ptrs.
  return flags_.back().get();
}

Flag* FlagSet::StringVar(std::string* p, std::string name, std::string shorthand, std::string def,
                         std::string usage) {
  *p = def;
  Flag* f = Add(std::make_unique<StringValue>(p), std::move(name), std::move(shorthand),
                std::move(usage));
  f->def_value = std::move(def);
  return f;
}

Flag* FlagSet::String(std::string name, std::string shorthand, std::string def, std::string usage) {
  // Each string has its own heap allocation, so the pointer bound below survives growth of
  // owned_strings_.
  owned_strings_.push_back(std::make_unique<std::string>());
  return StringVar(owned_strings_.back().get(), std::move(name), std::move(shorthand),
                   std::move(def), std::move(usage));
}

Flag* FlagSet::IntVar(int64_t* p, std::string name, std::string shorthand, int64_t def,
                      std::string usage) {
  *p = def;
  Flag* f =
      Add(std::make_unique<IntValue>(p), std::move(name), std::move(shorthand), std::move(usage));
  f->def_value = std::to_string(def);
  return f;
}

Flag* FlagSet::BoolVar(bool* p, std::string name, std::string shorthand, bool def,
                       std::string usage) {
  *p = def;
  Flag* f =
      Add(std::make_unique<BoolValue>(p), std::move(name), std::move(shorthand), std::move(usage));
  f->def_value = def ? "true" : "false";
  // A non-empty text here makes a bare --yes mean true and keeps the parser from consuming the
  // next word, so false has to be attached: --yes=false.
  f->no_opt_def_value = "true";
  return f;
}

Flag* FlagSet::StringSliceVar(std::vector<std::string>* p, std::string name, std::string shorthand,
                              std::vector<std::string> def, std::string usage) {
  *p = def;
  Flag* f = Add(std::make_unique<StringSliceValue>(p), std::move(name), std::move(shorthand),
                std::move(usage));
  f->def_value = SliceDefText(def);
  return f;
}

Flag* FlagSet::Lookup(std::string_view name) const {
  for (const auto& f : flags_) {
    if (f->name == name) return f.get();
  }
  return nullptr;
}

Flag* FlagSet::ShorthandLookup(char c) const {
  for (const auto& f : flags_) {
    if (f->shorthand.size() == 1 && f->shorthand[0] == c) return f.get();
  }
  return nullptr;
}

bool FlagSet::Changed(std::string_view name) const {
  Flag* f = Lookup(name);
  return f && f->changed;
}

std::vector<Flag*> FlagSet::Sorted() const {
  std::vector<Flag*> out;
  for (const auto& f : flags_) out.push_back(f.get());
  std::sort(out.begin(), out.end(), [](Flag* a, Flag* b) { return a->name < b->name; });
  return out;
}

bool FlagSet::HasVisible() const {
  return std::any_of(flags_.begin(), flags_.end(), [](const auto& f) { return !f->hidden; });
}

namespace {

// "--name", "--name=value": returns how many following words the flag used (0 or 1).
base::Error ParseLong(const std::string& word, const std::vector<std::string>& args, size_t next,
                      const FlagResolver& resolver, size_t* used) {
  std::string_view name = std::string_view(word).substr(2);
  if (name.empty() || name[0] == '-' || name[0] == '=') {
    return base::errorf("bad flag syntax: " + word);
  }
  // Splits at the first '=', so --item=a=b passes "a=b"; without one, substr keeps the whole name.
  size_t eq = name.find('=');
  std::string_view flag_name = name.substr(0, eq);
  Flag* f = resolver.by_name(flag_name);
  if (!f) return base::errorf("unknown flag: --" + std::string(flag_name));
  // An attached value wins over no_opt_def_value and the next word, and may be empty, as in
  // --name=.
  if (eq != std::string_view::npos) return f->Set(name.substr(eq + 1));
  if (!f->no_opt_def_value.empty()) return f->Set(f->no_opt_def_value);
  // The following word is taken as it is, even if it starts with '-': --name --yes sets name to
  // "--yes".
  if (next < args.size()) {
    *used = 1;
    return f->Set(args[next]);
  }
  return base::errorf("flag needs an argument: " + word);
}

// "-abc": each letter in turn; a letter that takes a value ends the word.
base::Error ParseShorts(const std::string& word, const std::vector<std::string>& args, size_t next,
                        const FlagResolver& resolver, size_t* used) {
  std::string_view rest = std::string_view(word).substr(1);
  while (!rest.empty()) {
    // Works on one byte at a time, so a multi-byte character is looked up by its first byte. The
    // unsigned type keeps bytes above 0x7F from turning negative when reported as a rune.
    unsigned char c = static_cast<unsigned char>(rest[0]);
    Flag* f = resolver.by_shorthand(static_cast<char>(c));
    if (!f) {
      return base::errorf("unknown shorthand flag: " + base::GoQuoteRune(c) + " in -" +
                          std::string(rest));
    }
    // Needs at least one byte after '='. In -n=x the value is "x"; in -n= this test fails and the
    // remaining "=" itself becomes the value below.
    if (rest.size() > 2 && rest[1] == '=') return f->Set(rest.substr(2));
    if (!f->no_opt_def_value.empty()) {
      // Only a flag that can stand alone lets the walk go on: -ybnvalue sets y and b, then n takes
      // "value".
      if (base::Error err = f->Set(f->no_opt_def_value)) return err;
      rest.remove_prefix(1);
      continue;
    }
    if (rest.size() > 1) return f->Set(rest.substr(1));
    if (next < args.size()) {
      *used = 1;
      return f->Set(args[next]);
    }
    return base::errorf("flag needs an argument: " + base::GoQuoteRune(c) + " in -" +
                        std::string(rest));
  }
  return base::Error();
}

}  // namespace

// Each flag is set as it is met, so earlier ones keep their new values when a later word fails.
// Words are appended to positionals, which is not cleared first.
base::Error ParseFlags(const std::vector<std::string>& args, const FlagResolver& resolver,
                       std::vector<std::string>* positionals) {
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& w = args[i];
    // An empty word and a lone "-" are positional; the size test also guards w[1] below.
    if (w.size() < 2 || w[0] != '-') {
      positionals->push_back(w);
      continue;
    }
    size_t used = 0;
    base::Error err;
    if (w[1] == '-') {
      if (w.size() == 2) {
        positionals->insert(positionals->end(), args.begin() + i + 1, args.end());
        return base::Error();
      }
      err = ParseLong(w, args, i + 1, resolver, &used);
    } else {
      err = ParseShorts(w, args, i + 1, resolver, &used);
    }
    if (err) return err;
    // Skips the word a flag consumed as its value; the loop's own i++ moves past the flag itself.
    i += used;
  }
  return base::Error();
}

}  // namespace cli
