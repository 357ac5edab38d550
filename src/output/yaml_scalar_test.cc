#include "output/yaml_scalar.h"

#include <gtest/gtest.h>

namespace output {
namespace {

// Edges of the plain forms that read back as another type (the common cases are in the vectors).
TEST(YAMLResolvesAsNonString, Edges) {
  struct Case {
    std::string in;
    bool resolves;
  };
  const Case cases[] = {
      {"2024-02-29", true},
      {"2023-02-29", false},
      {"1900-02-29", false},
      {"2000-02-29", true},
      {"2001-1-2T3:4:5Z", true},
      {"2001-01-02T03:04:05", false},
      {"2001-01-02T03:04:05+24:00", true},
      {"2001-01-02T03:04:05+25:00", false},
      {"2001-01-02T03:04:05+0100", false},
      {"2001-01-02 24:00:00", false},
      {"2001-01-02 1:2:3,5", true},
      {"2001-01-02 1:2:3.", false},
      {"20010-01-02", false},
      {"9223372036854775808", true},
      {"18446744073709551616", true},  // too big for an integer, still a float
      {"-0x8000000000000000", true},
      {"-0x8000000000000001", false},
      {"+0x8000000000000000", false},
      {"0x10000000000000000", false},
      {"0xFFFFFFFFFFFFFFFF", true},
      {"0x", false},
      {"0o8", false},
      {"-0b1_0", true},
      {"1_000.5", true},
      {"._5", false},
      {".5_0", false},
      {".5e3", true},
      {"+.5", true},
      {"1e-400", true},
      {"-1e400", false},
      {"1:5", true},
      {"1:60", false},
      {"1:234", false},
      {"-1_0:30.5_", true},
      {"+", false},
      {"-.", false},
      {"+.inf", true},
      {"+.Nan", false},
  };
  for (const auto& c : cases) EXPECT_EQ(YAMLResolvesAsNonString(c.in), c.resolves) << c.in;
}

}  // namespace
}  // namespace output
