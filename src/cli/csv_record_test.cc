/*
 * Table-driven GoogleTest checks of ReadCSVRecord. One table pairs inputs with the items expected,
 * the other with the exact error text, so both the splitting and the reported positions are
 * pinned.
 */
#include "cli/csv_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cli {
namespace {

// An unquoted comma separates two items, so "a," yields "a" and an empty one. A carriage return is
// dropped before a newline or at the end of the text, but kept in the middle of "a\rb".
TEST(ReadCSVRecord, Records) {
  struct Case {
    std::string in;
    std::vector<std::string> want;
  } cases[] = {
      {"a", {"a"}},
      {"a,b", {"a", "b"}},
      {"a,", {"a", ""}},
      {",", {"", ""}},
      {"\"a,b\",c", {"a,b", "c"}},
      {"\"a\"\"b\"", {"a\"b"}},
      {"\"\"", {""}},
      {"a\nb", {"a"}},
      {"a\r\nb", {"a"}},
      {"\n\na", {"a"}},
      {"\r\n\r\na,b", {"a", "b"}},
      {"a\r", {"a"}},
      {"a\rb", {"a\rb"}},
      {"\"a\nb\"", {"a\nb"}},
      {"\"a\r\nb\",c\nd", {"a\nb", "c"}},
      {" a , b ", {" a ", " b "}},
      {"\"x\"\n", {"x"}},
      {"é,ü", {"é", "ü"}},
  };
  for (const auto& c : cases) {
    auto got = ReadCSVRecord(c.in);
    // Stops the test on failure, because the next line dereferences the result.
    ASSERT_TRUE(got.ok()) << c.in << ": " << got.error().message();
    EXPECT_EQ(*got, c.want) << c.in;
  }
}

TEST(ReadCSVRecord, Errors) {
  struct Case {
    std::string in;
    std::string err;
  } cases[] = {
      {"\n", "EOF"},
      {"\r\n\n", "EOF"},
      {"\r", "EOF"},
      {"a\"b", "parse error on line 1, column 2: bare \" in non-quoted-field"},
      {" \"a\"", "parse error on line 1, column 2: bare \" in non-quoted-field"},
      {"x,y\"", "parse error on line 1, column 4: bare \" in non-quoted-field"},
      {"\né\"", "parse error on line 2, column 3: bare \" in non-quoted-field"},
      {"\"a", "parse error on line 1, column 3: extraneous or missing \" in quoted-field"},
      {"\"a\"b", "parse error on line 1, column 3: extraneous or missing \" in quoted-field"},
      {"\"ab\nc",
       "record on line 1; parse error on line 2, column 2: extraneous or missing \" in "
       "quoted-field"},
      {"\"ab\nc\"d",
       "record on line 1; parse error on line 2, column 2: extraneous or missing \" in "
       "quoted-field"},
      {"\"a\nb\",c\"",
       "record on line 1; parse error on line 2, column 5: bare \" in non-quoted-field"},
  };
  for (const auto& c : cases) {
    auto got = ReadCSVRecord(c.in);
    ASSERT_FALSE(got.ok()) << c.in;
    EXPECT_EQ(got.error().message(), c.err) << c.in;
  }
}

}  // namespace
}  // namespace cli
