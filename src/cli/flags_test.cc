/*
 * Runs ParseFlags against a small FlagSet and checks the bound variables, positional words, error
 * texts and changed marks. Each table case builds its own Fixture, because a parse leaves values
 * and marks behind and a list flag appends after its first value. Fixture::Parse wires a resolver
 * to the set's two lookups and returns the parser's error.
 */
#include "cli/flags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cli {
namespace {

// A small set: string -n, bool -y, bool -b, int --count, list --item.
struct Fixture {
  FlagSet fs;
  std::string name;
  bool yes = false, b = false;
  int64_t count = 0;
  std::vector<std::string> items;
  Fixture() {
    // Registration writes the default into each member, so count is 100 from here on, not the 0 it
    // was initialised with.
    fs.StringVar(&name, "name", "n", "def", "a name");
    fs.BoolVar(&yes, "yes", "y", false, "yes");
    fs.BoolVar(&b, "bee", "b", false, "bee");
    fs.IntVar(&count, "count", "", 100, "count");
    fs.StringSliceVar(&items, "item", "", {"x"}, "items");
  }
  base::Error Parse(const std::vector<std::string>& args, std::vector<std::string>* pos) {
    // The lambdas capture this, but the resolver lives only for this call, so the fixture outlives
    // them.
    FlagResolver r{[this](std::string_view n) { return fs.Lookup(n); },
                   [this](char c) { return fs.ShorthandLookup(c); }};
    return ParseFlags(args, r, pos);
  }
};

// In -ybnvalue both bools are set and n gets the remaining "value"; in -yn nothing remains after
// n, so it takes "v" and "p" stays positional. The -0b11 case shows a base prefix read after the
// sign, giving -3.
TEST(ParseFlags, Values) {
  struct Case {
    std::vector<std::string> args;
    std::string name;
    bool yes, b;
    int64_t count;
    std::vector<std::string> items;
    std::vector<std::string> pos;
  } cases[] = {
      {{}, "def", false, false, 100, {"x"}, {}},
      {{"-ybnvalue"}, "value", true, true, 100, {"x"}, {}},
      {{"-yn", "v", "p"}, "v", true, false, 100, {"x"}, {"p"}},
      {{"-n=", "a"}, "=", false, false, 100, {"x"}, {"a"}},
      {{"-n==x"}, "=x", false, false, 100, {"x"}, {}},
      {{"-y=false"}, "def", false, false, 100, {"x"}, {}},
      {{"--name", "a", "--name", "b"}, "b", false, false, 100, {"x"}, {}},
      {{"--item", "a", "--item=b,c"}, "def", false, false, 100, {"a", "b", "c"}, {}},
      {{"--item", ""}, "def", false, false, 100, {}, {}},
      {{"--count=-0b11"}, "def", false, false, -3, {"x"}, {}},
      {{"a", "", "-", "--", "--yes", "-n"},
       "def",
       false,
       false,
       100,
       {"x"},
       {"a", "", "-", "--yes", "-n"}},
  };
  for (const auto& c : cases) {
    Fixture f;
    std::vector<std::string> pos;
    base::Error err = f.Parse(c.args, &pos);
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(f.name, c.name);
    EXPECT_EQ(f.yes, c.yes);
    EXPECT_EQ(f.b, c.b);
    EXPECT_EQ(f.count, c.count);
    EXPECT_EQ(f.items, c.items);
    EXPECT_EQ(pos, c.pos);
  }
}

// Shorthand errors quote what is left of the word, so -yz reports "in -z" once y is done. The word
// -\xc3\xa9 is looked up by its first byte, 0xC3, which is printed as the rune U+00C3 and so
// appears as the two UTF-8 bytes \xc3\x83.
TEST(ParseFlags, Errors) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--nope"}, "unknown flag: --nope"},
      {{"--nope=1"}, "unknown flag: --nope"},
      {{"---x"}, "bad flag syntax: ---x"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"--name"}, "flag needs an argument: --name"},
      {{"-n"}, "flag needs an argument: 'n' in -n"},
      {{"-yn"}, "flag needs an argument: 'n' in -n"},
      {{"-yz"}, "unknown shorthand flag: 'z' in -z"},
      {{"-y="}, "unknown shorthand flag: '=' in -="},
      {{"-\xc3\xa9"}, "unknown shorthand flag: '\xc3\x83' in -\xc3\xa9"},
      {{"--count", "x1"},
       "invalid argument \"x1\" for \"--count\" flag: strconv.ParseInt: parsing \"x1\": invalid "
       "syntax"},
      {{"-y=maybe"},
       "invalid argument \"maybe\" for \"-y, --yes\" flag: strconv.ParseBool: parsing \"maybe\": "
       "invalid syntax"},
      {{"--item", "a\"b"},
       "invalid argument \"a\\\"b\" for \"--item\" flag: parse error on line 1, column 2: bare \" "
       "in non-quoted-field"},
      // The first error stops the walk; later words are not looked at.
      {{"--nope", "--name"}, "unknown flag: --nope"},
  };
  for (const auto& c : cases) {
    Fixture f;
    std::vector<std::string> pos;
    EXPECT_EQ(f.Parse(c.args, &pos).message(), c.err);
  }
}

// Covers what registration records, then what parsing changes, then the two orders in which flags
// are listed.
TEST(FlagSet, DefaultsAndChangedMarks) {
  Fixture f;
  EXPECT_EQ(f.fs.Lookup("name")->def_value, "def");
  EXPECT_EQ(f.fs.Lookup("yes")->def_value, "false");
  EXPECT_EQ(f.fs.Lookup("yes")->no_opt_def_value, "true");
  EXPECT_EQ(f.fs.Lookup("count")->def_value, "100");
  EXPECT_EQ(f.fs.Lookup("item")->def_value, "[x]");
  EXPECT_EQ(f.fs.Lookup("item")->value->Type(), "stringSlice");
  EXPECT_EQ(f.fs.Lookup("count")->no_opt_def_value, "");
  std::vector<std::string> pos;
  // The first --count is accepted and marks the flag; the second is refused and ends the parse
  // with an error.
  ASSERT_FALSE(f.Parse({"--count", "100", "--count", "nope"}, &pos).message().empty());
  // A rejected value leaves the earlier one and its mark in place.
  EXPECT_TRUE(f.fs.Changed("count"));
  // 100 is also the default, so only the mark tells that the flag was given.
  EXPECT_EQ(f.count, 100);
  EXPECT_FALSE(f.fs.Changed("name"));
  // An unknown name counts as not changed rather than as an error.
  EXPECT_FALSE(f.fs.Changed("missing"));

  std::vector<std::string> registered;
  for (const auto& fl : f.fs.flags()) registered.push_back(fl->name);
  EXPECT_EQ(registered, (std::vector<std::string>{"name", "yes", "bee", "count", "item"}));
  std::vector<std::string> sorted;
  for (Flag* fl : f.fs.Sorted()) sorted.push_back(fl->name);
  EXPECT_EQ(sorted, (std::vector<std::string>{"bee", "count", "item", "name", "yes"}));
}

}  // namespace
}  // namespace cli
