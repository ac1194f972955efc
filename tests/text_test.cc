#include "text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace skein {
namespace {

using namespace std::literals;

TEST(Text, HashString) {
  struct Case {
    std::string_view a, b;
    bool same;
  };
  const Case cases[] = {
      {"a b", "a  b", false},  // white space counts in a line
      {"A", "a", false},
      {"a\0b"sv, "a\0c"sv, false},  // bytes after a NUL count
      {"a\0"sv, "a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(
        testing::PrintToString(std::string(c.a) + " | " + std::string(c.b)));
    EXPECT_EQ(hashString(c.a) == hashString(c.b), c.same);
  }
  EXPECT_EQ(hashString("abc"), 0xfc182483ee0806dcULL);
  EXPECT_NE(hashString("abc"), 0xe71fa2190541574bULL);  // plain FNV-1a
}

// A line's key is the key a one-token unit of the same text gets, so a line
// such as «abc» matches the statement-mode unit of that token.
TEST(Text, LineKeyMatchesOneTokenUnit) {
  for (std::string_view s : {"abc"sv, "\"a b\""sv, "`define"sv}) {
    SCOPED_TRACE(s);
    Result<std::vector<tok>> r = tokenize(s, false);
    ASSERT_FALSE(r.err);
    std::vector<Unit> units = splitUnits(r.value);
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(hashString(s), units[0].key);
  }
}

TEST(Text, LineUnits) {
  struct Case {
    std::string name;
    std::vector<std::string_view> lines;
  };
  const Case cases[] = {
      {"no lines", {}},
      {"three lines", {"module m;", "", "endmodule"}},
      {"repeated and NUL lines", {"x", "x", "a\0b"sv, "a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    File f;
    f.Lines = c.lines;
    std::vector<Unit> units = lineUnitsOf(f);
    ASSERT_EQ(units.size(), c.lines.size());
    for (int64_t k = 0; k < std::ssize(units); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(units[k].key, hashString(c.lines[k]));
      EXPECT_EQ(units[k].StartLine, k + 1);
      EXPECT_EQ(units[k].EndLine, k + 1);
      EXPECT_EQ(units[k].Tokens, 1);
      EXPECT_EQ(units[k].TokStart, 0);
      EXPECT_EQ(units[k].TokEnd, 0);
    }
  }
}

// Text mode drops the tokens, keys whole lines (so case, comments and
// spacing count again) and gives the same result when applied twice.
TEST(Text, UseTextMode) {
  File f;
  f.Src = "MODULE m ; // c\nendmodule\n";
  f.Lines = {std::string_view(f.Src).substr(0, 15),
             std::string_view(f.Src).substr(16, 9)};
  Result<std::vector<tok>> r = tokenize(f.Src, false);
  ASSERT_FALSE(r.err);
  f.Tokens = std::move(r.value);
  f.Units = splitUnits(f.Tokens);
  ASSERT_EQ(f.Units.size(), 2u);

  useTextMode(f);
  EXPECT_TRUE(f.Tokens.empty());
  ASSERT_EQ(f.Units.size(), 2u);
  EXPECT_EQ(f.Units[0].key, hashString("MODULE m ; // c"));
  EXPECT_EQ(f.Units[1].key, hashString("endmodule"));
  const std::vector<Unit> once = f.Units;

  useTextMode(f);
  EXPECT_TRUE(f.Tokens.empty());
  ASSERT_EQ(f.Units.size(), once.size());
  for (size_t k = 0; k < once.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(f.Units[k].key, once[k].key);
    EXPECT_EQ(f.Units[k].StartLine, once[k].StartLine);
    EXPECT_EQ(f.Units[k].EndLine, once[k].EndLine);
  }
}

}  // namespace
}  // namespace skein
