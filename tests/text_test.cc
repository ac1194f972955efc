#include "text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "file.h"
#include "verilog.h"

namespace skein {
namespace {

using namespace std::literals;

TEST(Text, HashLine) {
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
    EXPECT_EQ(hashLine(c.a) == hashLine(c.b), c.same);
  }
  EXPECT_EQ(hashLine("abc"), 0xfc182483ee0806dcULL);
  EXPECT_NE(hashLine("abc"), 0xe71fa2190541574bULL);  // plain FNV-1a
}

// A line's key is the key a one-token unit of the same text gets, so a line
// such as «abc» matches the statement-mode unit of that token.
TEST(Text, LineKeyMatchesOneTokenUnit) {
  for (std::string_view s : {"abc"sv, "\"a b\""sv, "`define"sv}) {
    SCOPED_TRACE(s);
    File f;
    setText(f, std::string(s));
    Result<Scan> r = scanFile(f, {}, true, false);
    ASSERT_FALSE(r.err);
    ASSERT_EQ(r.value.units.size(), 1u);
    EXPECT_EQ(hashLine(s), r.value.units[0].key);
  }
}

TEST(Text, LineUnits) {
  struct Case {
    std::string name;
    std::string src;
    std::vector<std::string_view> lines;
  };
  const Case cases[] = {
      {"no lines", "", {}},
      {"three lines",
       "module m;\n\nendmodule\n",
       {"module m;", "", "endmodule"}},
      {"repeated and NUL lines", "x\nx\na\0b\na"s, {"x", "x", "a\0b"sv, "a"}},
      // Only the carriage return of a CR LF is part of the line end.
      {"carriage returns", "a\r\nb\r\r\nc\r", {"a", "b\r", "c\r"}},
      {"blank last line", "x\n\n", {"x", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    File f;
    setText(f, c.src);
    const std::vector<Unit> units = lineUnits(f);
    ASSERT_EQ(units.size(), c.lines.size());
    int64_t off = 0;
    for (int64_t k = 0; k < std::ssize(units); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(units[k].key, hashLine(c.lines[k]));
      EXPECT_EQ(units[k].startLine, k + 1);
      EXPECT_EQ(units[k].endLine, k + 1);
      EXPECT_EQ(units[k].off, off);
      off =
          static_cast<int64_t>(f.src.find('\n', static_cast<size_t>(off))) + 1;
    }
  }
}

// Line units key whole lines, so case, comments and spacing count again
// where statement units, even ignoring case, find the files the same.
TEST(Text, LinesKeepWhatStatementsDrop) {
  File a;
  File b;
  setText(a, "MODULE m ; // c\nendmodule\n");
  setText(b, "module  m ;\nendmodule\n");
  const ScanOptions opt{.ignoreCase = true};
  Result<Scan> sa = scanFile(a, opt, true, false);
  Result<Scan> sb = scanFile(b, opt, true, false);
  ASSERT_FALSE(sa.err || sb.err);
  ASSERT_EQ(sa.value.units.size(), 2u);
  ASSERT_EQ(sb.value.units.size(), 2u);
  EXPECT_EQ(sa.value.units[0].key, sb.value.units[0].key);

  const std::vector<Unit> la = lineUnits(a);
  const std::vector<Unit> lb = lineUnits(b);
  ASSERT_EQ(la.size(), 2u);
  ASSERT_EQ(lb.size(), 2u);
  EXPECT_EQ(la[0].key, hashLine("MODULE m ; // c"));
  EXPECT_EQ(lb[0].key, hashLine("module  m ;"));
  EXPECT_EQ(la[1].key, lb[1].key);
}

}  // namespace
}  // namespace skein
