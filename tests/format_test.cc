#include "format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "file.h"
#include "records.h"
#include "unicode.h"
#include "verilog.h"

namespace skein {
namespace {

using namespace std::literals;

using lines = std::vector<std::string>;

// render with the classic hunks for the unified and context listings.
std::string renderClassic(const FormatOptions& o, const File& a, const File& b,
                          const std::vector<Op>& ops, std::string_view la,
                          std::string_view lb,
                          const std::vector<Heading>& headings) {
  return render(o, a, b, ops,
                classicHunks(ops, o.context, lineCount(a), lineCount(b)), la,
                lb, headings);
}

const lines modA = {"module m(a);", "  wire b;", "endmodule"};
const lines modC = {"module m(a);", "  wire c;", "endmodule"};
const lines modBC = {"module m(a);", "  wire b;", "  wire c;", "endmodule"};
const lines modGap = {"module m(a);", "", "  wire c;", "endmodule"};
const lines six = {"module t;", "a;", "b;", "c;", "d;", "endmodule"};
const lines sixD = {"module t;", "a;", "b;", "C;", "d;", "endmodule"};

// One rendering through the dispatcher; labels old.v and new.v. The module
// headings are the first file's up to the last change, as the driver passes
// them in statement mode.
struct listing {
  std::string name;
  FormatOptions opts;
  lines a;
  lines b;
  std::vector<Op> ops;
  std::string want;
};

void checkListings(const std::vector<listing>& cases) {
  for (const listing& c : cases) {
    SCOPED_TRACE(c.name);
    File a;
    File b;
    fill(a, c.a);
    fill(b, c.b);
    const std::vector<Heading> headings =
        moduleHeadings(a, c.ops.empty() ? 0 : c.ops.back().a1);
    EXPECT_EQ(renderClassic(c.opts, a, b, c.ops, "old.v", "new.v", headings),
              c.want);
  }
}

// Lines as every listing prints them: the line end (LF, or CR LF) and then
// one more carriage return dropped; a last line without a line feed keeps
// its lone carriage return until that one drop.
TEST(Format, LineOf) {
  File f;
  setText(f, "a\nb\r\nc\r\r\nd\r\r\r\n\r\nn\0l\n\rx\ne\r\r"s);
  struct Case {
    int64_t n;
    std::string_view want;
  };
  const Case cases[] = {
      {1, "a"},
      {2, "b"},
      {3, "c"},
      {4, "d\r"},
      {5, ""},
      {6, "n\0l"sv},  // NUL kept
      {7, "\rx"},
      {8, "e\r"},
      {0, ""},
      {-1, ""},
      {9, ""},  // one past the last line
      {std::numeric_limits<int64_t>::min(), ""},
      {std::numeric_limits<int64_t>::max(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(lineOf(f, c.n), c.want);
  }
}

// The first line of a normal listing: a range is "start" for one line and
// "start,end" for more; an empty side names the line before its position.
TEST(Format, NormalRanges) {
  lines many;
  for (int k = 1; k <= 120; ++k) {
    many.push_back('l' + std::to_string(k));
  }
  File a;
  File b;
  fill(a, many);
  fill(b, many);
  struct Case {
    Op op;
    std::string want;
  };
  const Case cases[] = {
      {op('c', 3, 1, 3, 1), "3c3"},          {op('c', 3, 3, 4, 2), "3,5c4,5"},
      {op('c', 9, 2, 99, 2), "9,10c99,100"}, {op('a', 3, 0, 3, 2), "2a3,4"},
      {op('a', 1, 0, 1, 1), "0a1"},          {op('d', 1, 2, 1, 0), "1,2d0"},
      {op('d', 7, 1, 5, 0), "7d4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    const std::string out =
        renderClassic(mode(OutputMode::Normal), a, b, {c.op}, "", "", {});
    EXPECT_EQ(out.substr(0, out.find('\n')), c.want);
  }
}

TEST(Format, NormalListing) {
  checkListings({
      {"change",
       mode(OutputMode::Normal),
       modA,
       modC,
       {op('c', 2, 1, 2, 1)},
       "2c2\n<   wire b;\n---\n>   wire c;\n"},
      {"add",
       mode(OutputMode::Normal),
       modA,
       modBC,
       {op('a', 3, 0, 3, 1)},
       "2a3\n>   wire c;\n"},
      {"delete",
       mode(OutputMode::Normal),
       modA,
       {"module m(a);", "endmodule"},
       {op('d', 2, 1, 2, 0)},
       "2d1\n<   wire b;\n"},
      {"add before the first line",
       mode(OutputMode::Normal),
       modA,
       {"x", "y", "module m(a);", "  wire b;", "endmodule"},
       {op('a', 1, 0, 1, 2)},
       "0a1,2\n> x\n> y\n"},
      {"delete the first lines",
       mode(OutputMode::Normal),
       modA,
       {"endmodule"},
       {op('d', 1, 2, 1, 0)},
       "1,2d0\n< module m(a);\n<   wire b;\n"},
      {"ranges, CR and NUL",
       mode(OutputMode::Normal),
       {"p;", "q;", "r\r\r\r", "\r", "n\0l"s, "z;"},
       {"p;", "q;", "R\r", "s\0t"s, "z;"},
       {op('c', 3, 3, 3, 2)},
       "3,5c3,4\n< r\r\r\r\n< \r\n< n\0l\n---\n> R\r\n> s\0t\n"s},
      {"two ops",
       mode(OutputMode::Normal),
       six,
       {"a;", "b;", "C;", "X;"},
       {op('d', 1, 1, 1, 0), op('c', 4, 3, 3, 2)},
       "1d0\n< module t;\n4,6c3,4\n< c;\n< d;\n< endmodule\n---\n> C;\n> X;\n"},
      {"line past the end",
       mode(OutputMode::Normal),
       modA,
       modA,
       {op('d', 4, 1, 4, 0)},
       "4d3\n< \n"},
  });
}

TEST(Format, UnifiedListing) {
  checkListings({
      {"change",
       mode(OutputMode::Unified),
       modA,
       modC,
       {op('c', 2, 1, 2, 1)},
       "--- old.v\n+++ new.v\n@@ -1,3 +1,3 @@ module m(a);\n module m(a);\n"
       "-  wire b;\n+  wire c;\n endmodule\n"},
      {"delete",
       mode(OutputMode::Unified),
       modA,
       {"module m(a);", "endmodule"},
       {op('d', 2, 1, 2, 0)},
       "--- old.v\n+++ new.v\n@@ -1,3 +1,2 @@ module m(a);\n module m(a);\n"
       "-  wire b;\n endmodule\n"},
      {"empty first file",
       mode(OutputMode::Unified),
       {},
       {"x", "y"},
       {op('a', 1, 0, 1, 2)},
       "--- old.v\n+++ new.v\n@@ -1,0 +1,2 @@\n+x\n+y\n"},
      {"one line",
       mode(OutputMode::Unified, 0),
       six,
       sixD,
       {op('c', 4, 1, 4, 1)},
       "--- old.v\n+++ new.v\n@@ -4,1 +4,1 @@ module t;\n-c;\n+C;\n"},
      {"insert after the last line",
       mode(OutputMode::Unified, 0),
       {"module t;", "endmodule"},
       {"module t;", "endmodule", "wire q;"},
       {op('a', 3, 0, 3, 1)},
       "--- old.v\n+++ new.v\n@@ -2,0 +3,1 @@ module t;\n+wire q;\n"},
      {"two hunks",
       mode(OutputMode::Unified, 1),
       {"1", "2", "3", "4", "5", "6", "7", "8"},
       {"1", "B", "3", "4", "5", "F", "7", "8"},
       {op('c', 2, 1, 2, 1), op('c', 6, 1, 6, 1)},
       "--- old.v\n+++ new.v\n@@ -1,3 +1,3 @@\n 1\n-2\n+B\n 3\n"
       "@@ -5,3 +5,3 @@\n 5\n-6\n+F\n 7\n"},
      {"ops of one hunk",
       mode(OutputMode::Unified, 1),
       {"1", "2", "3", "4", "5", "6", "7", "8"},
       {"1", "3", "4", "X", "Y", "5", "7", "8"},
       {op('d', 2, 1, 2, 0), op('a', 5, 0, 4, 2), op('d', 6, 1, 7, 0)},
       "--- old.v\n+++ new.v\n@@ -1,7 +1,7 @@\n 1\n-2\n 3\n 4\n+X\n+Y\n"
       " 5\n-6\n 7\n"},
  });
  // In plain-text mode the driver passes no headings.
  File a;
  File b;
  fill(a, modA);
  fill(b, modC);
  EXPECT_EQ(renderClassic(mode(OutputMode::Unified), a, b,
                          {op('c', 2, 1, 2, 1)}, "old.v", "new.v", {}),
            "--- old.v\n+++ new.v\n@@ -1,3 +1,3 @@\n module m(a);\n"
            "-  wire b;\n+  wire c;\n endmodule\n");
}

std::vector<std::string> freshContexts(const File& a, const File& b,
                                       const std::vector<Op>& ops,
                                       int64_t ctx) {
  std::vector<std::string> fresh;
  for (const Hunk& h : classicHunks(ops, ctx, lineCount(a), lineCount(b))) {
    fresh.push_back(nearest(a, h.a1));
  }
  return fresh;
}

// The listing walks the headings once, from hunk to hunk; every header must
// still name the nearest module line at or above its first line, whether
// the headings end at the last change (as the driver passes them) or run
// on to the end of the file.
TEST(Format, UnifiedContextAcrossHunks) {
  const lines file = {"// header", "wire g;",     "module one(a);",
                      "  wire b;", "  wire c;",   "endmodule",
                      "",          "  macro two", "  x;",
                      "  y;",      "endmodule",   "module three;",
                      "  p;",      "  q;",        "  r;",
                      "  s;",      "endmodule"};
  struct Case {
    std::string name;
    int64_t ctx;
    std::vector<Op> ops;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"under and between",
       0,
       {op('c', 1, 1, 1, 1), op('c', 4, 1, 4, 1), op('c', 5, 1, 5, 1),
        op('c', 9, 1, 9, 1), op('c', 12, 1, 12, 1), op('c', 16, 1, 16, 1)},
       {"", "module one(a);", "macro two", "module three;", "module three;"}},
      {"module line just below the previous start",
       0,
       {op('c', 2, 1, 2, 1), op('c', 4, 1, 4, 1), op('c', 11, 1, 11, 1),
        op('c', 13, 1, 13, 1)},
       {"", "module one(a);", "macro two", "module three;"}},
      {"hunk start above its op",
       1,
       {op('c', 2, 1, 2, 1), op('c', 8, 1, 8, 1), op('c', 14, 1, 14, 1)},
       {"", "module one(a);", "module three;"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    File a;
    File b;
    fill(a, file);
    fill(b, file);
    for (int64_t upTo : {c.ops.back().a1, lineCount(a)}) {
      SCOPED_TRACE(upTo);
      const std::string out =
          renderClassic(mode(OutputMode::Unified, c.ctx), a, b, c.ops, "", "",
                        moduleHeadings(a, upTo));
      EXPECT_EQ(headerContexts(out), c.want);
    }
    EXPECT_EQ(freshContexts(a, b, c.ops, c.ctx), c.want);
  }

  // Seeded random files and ascending ops, as the change list makes them.
  const std::string_view kinds[] = {"wire a;",     "",          "module m1(a);",
                                    "  macro m2",  "endmodule", "module ",
                                    "\tmodule t;", "modulex y;"};
  std::mt19937 rng(3203);
  for (int round = 0; round < 200; ++round) {
    lines ls;
    for (int64_t n = 1 + rng() % 40; n > 0; --n) {
      ls.emplace_back(kinds[rng() % std::size(kinds)]);
    }
    std::vector<Op> ops;
    for (int64_t l = 1 + rng() % 4; l <= std::ssize(ls) + 1; l += rng() % 6) {
      ops.push_back(l > std::ssize(ls) ? op('a', l, 0, l, 1)
                                       : op('c', l, 1, l, 1));
    }
    if (ops.empty()) continue;
    const int64_t ctx = rng() % 3;
    File a;
    File b;
    fill(a, ls);
    fill(b, ls);
    SCOPED_TRACE(round);
    const int64_t upTo = round % 2 == 0 ? ops.back().a1 : lineCount(a);
    EXPECT_EQ(
        headerContexts(renderClassic(mode(OutputMode::Unified, ctx), a, b, ops,
                                     "", "", moduleHeadings(a, upTo))),
        freshContexts(a, b, ops, ctx));
  }
}

TEST(Format, ContextListing) {
  checkListings({
      {"change",
       mode(OutputMode::Context),
       modA,
       modC,
       {op('c', 2, 1, 2, 1)},
       "*** old.v\n--- new.v\n***************\n*** 1,3 ****\n"
       "  module m(a);\n!   wire b;\n  endmodule\n--- 1,3 ----\n"
       "  module m(a);\n!   wire c;\n  endmodule\n"},
      {"add",
       mode(OutputMode::Context),
       modA,
       modBC,
       {op('a', 3, 0, 3, 1)},
       "*** old.v\n--- new.v\n***************\n*** 1,3 ****\n"
       "  module m(a);\n    wire b;\n  endmodule\n--- 1,4 ----\n"
       "  module m(a);\n    wire b;\n+   wire c;\n  endmodule\n"},
      {"delete",
       mode(OutputMode::Context),
       modA,
       {"module m(a);", "endmodule"},
       {op('d', 2, 1, 2, 0)},
       "*** old.v\n--- new.v\n***************\n*** 1,3 ****\n"
       "  module m(a);\n-   wire b;\n  endmodule\n--- 1,2 ----\n"
       "  module m(a);\n  endmodule\n"},
      {"empty first file",
       mode(OutputMode::Context),
       {},
       {"x"},
       {op('a', 1, 0, 1, 1)},
       "*** old.v\n--- new.v\n***************\n*** 1,0 ****\n--- 1,1 ----\n"
       "+ x\n"},
      {"one line",
       mode(OutputMode::Context, 0),
       six,
       sixD,
       {op('c', 4, 1, 4, 1)},
       "*** old.v\n--- new.v\n***************\n*** 4,4 ****\n! c;\n"
       "--- 4,4 ----\n! C;\n"},
      {"empty span",
       mode(OutputMode::Context, 0),
       {"a", "b", "c", "d", "e"},
       {"a", "b", "c", "d"},
       {op('d', 5, 1, 5, 0)},
       "*** old.v\n--- new.v\n***************\n*** 5,5 ****\n- e\n"
       "--- 5,4 ----\n"},
  });
}

TEST(Format, SideColumnWidth) {  // the left text is cut to exactly col bytes
  struct Case {
    int64_t width;
    int64_t col;
  };
  const Case cases[] = {{1, 8}, {20, 8}, {21, 9}, {130, 63}, {131, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    File a;
    File b;
    fill(a, {std::string(200, 'x')});
    fill(b, {"r"});
    FormatOptions opts = mode(OutputMode::Side);
    opts.width = c.width;
    EXPECT_EQ(renderClassic(opts, a, b, {op('c', 1, 1, 1, 1)}, "", "", {}),
              std::string(c.col, 'x') + " | r\n");
  }
}

TEST(Format, SideListing) {
  FormatOptions side = mode(OutputMode::Side);
  side.width = 30;  // col 13
  FormatOptions suppress = side;
  suppress.suppressCommon = true;
  FormatOptions narrow = mode(OutputMode::Side);
  narrow.width = 20;  // col 8
  checkListings({
      {"change",
       side,
       modA,
       modC,
       {op('c', 2, 1, 2, 1)},
       "module m(a);    module m(a);\n"
       "  wire b;     |   wire c;\n"
       "endmodule       endmodule\n"},
      {"suppress common lines",
       suppress,
       modA,
       modC,
       {op('c', 2, 1, 2, 1)},
       "  wire b;     |   wire c;\n"},
      {"add",
       side,
       modA,
       modBC,
       {op('a', 3, 0, 3, 1)},
       "module m(a);    module m(a);\n"
       "  wire b;         wire b;\n"
       "              >   wire c;\n"
       "endmodule       endmodule\n"},
      {"delete ends with mark and space",
       suppress,
       modA,
       {"module m(a);", "endmodule"},
       {op('d', 2, 1, 2, 0)},
       "  wire b;     < \n"},
      {"uneven change",
       suppress,
       {"p", "q", "r"},
       {"P"},
       {op('c', 1, 3, 1, 1)},
       "p             | P\nq             < \nr             < \n"},
      {"stretches differ",
       side,
       {"x;", "y;", "z;", "q;"},
       {"x;", "", "y;", "Z;", "q;"},
       {op('c', 3, 1, 4, 1)},
       "x;              x;\ny;              \n                y;\n"
       "z;            | Z;\nq;              q;\n"},
      {"second file runs out",
       side,
       {"p", "q", "r"},
       {"P"},
       {op('c', 1, 1, 1, 1)},
       "p             | P\nq               \nr               \n"},
      {"second file goes on",
       side,
       {"p"},
       {"P", "q", "r"},
       {op('c', 1, 1, 1, 1)},
       "p             | P\n                q\n                r\n"},
      {"bytes, not characters",
       suppress,
       {"\u00E9"},
       {"\u00E9"},
       {op('c', 1, 1, 1, 1)},
       "\u00E9            | \u00E9\n"},
      {"cut inside a character",
       narrow,
       {"abcdefg\u00E9", "abcdefg\u00E9\tz"},
       {"x", "y"},
       {op('c', 1, 2, 1, 2)},
       "abcdefg\xC3 | x\nabcdefg\xC3 | y\n"},
      {"tab crossing the column",
       suppress,
       {"ab\t\tx"},
       {"y"},
       {op('c', 1, 1, 1, 1)},
       "ab" + std::string(11, ' ') + " | y\n"},
      {"tabs",
       narrow,
       {"\t\tx", "a\tb"},
       {"y\tz\t" + std::string(20, 'w')},
       {op('c', 1, 2, 1, 1)},
       "         | y       z       " + std::string(20, 'w') +
           "\na        < \n"},
      // Behind a line feed a carriage return ends the line, and one more
      // is dropped.
      {"CR dropped",
       suppress,
       {"a\r"},
       {"b\r\r\r"},
       {op('c', 1, 1, 1, 1)},
       "a             | b\r\n"},
  });
}

// A plain reference for the side-by-side rows: tabs expanded to stops
// every 8 characters (in a text with a tab, each byte that is not valid
// UTF-8 becomes U+FFFD), then cut to `col` bytes and padded to `col`.
std::string plainExpandTabs(std::string_view s) {
  if (s.find('\t') == std::string_view::npos) {
    return std::string(s);
  }
  std::string out;
  int64_t column = 0;
  for (int64_t i = 0; i < std::ssize(s);) {
    const Utf8Char c = decodeAt(s, i);
    if (c.cp == '\t') {
      out.append(8 - column % 8, ' ');
      column += 8 - column % 8;
    } else {
      out += c.cp < 0 ? "\uFFFD" : std::string(s.substr(i, c.len));
      ++column;
    }
    i += c.len;
  }
  return out;
}

std::string plainColumn(std::string_view s, int64_t col) {
  std::string out = plainExpandTabs(s).substr(0, col);
  out.resize(col, ' ');
  return out;
}

// Rows are written straight into the listing, the left text expanded only
// as far as it shows; each must equal the plain composition (left column,
// the mark between spaces, then the right text expanded), whatever mix of
// tabs, multi-byte and invalid UTF-8 bytes decides where the column is cut.
TEST(Format, SideRowsEqualTheComposition) {
  const std::string_view pieces[] = {
      "a",        "\t",           " ",
      "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80",
      "\xFF",     "\xC3",         "\xE2\x82",
      "\0"sv};
  std::mt19937 rng(5417);
  auto line = [&] {
    std::string l;
    for (int64_t k = rng() % 14; k > 0; --k)
      l += pieces[rng() % std::size(pieces)];
    return l;
  };
  for (int64_t width : {1, 20, 21, 24, 25, 30, 41}) {
    lines la;
    lines lb;
    for (int i = 0; i < 60; ++i) {
      la.push_back(line());
      lb.push_back(line());
    }
    File a;
    File b;
    fill(a, la);
    fill(b, lb);
    FormatOptions opts = mode(OutputMode::Side);
    opts.width = width;
    const int64_t col = (std::max<int64_t>(width, 20) - 3) / 2;
    std::string want;
    for (size_t i = 0; i < la.size(); ++i) {
      want += plainColumn(la[i], col) + " | " + plainExpandTabs(lb[i]) + "\n";
    }
    SCOPED_TRACE(width);
    EXPECT_EQ(renderClassic(opts, a, b, {op('c', 1, 60, 1, 60)}, "", "", {}),
              want);
  }
}

// One changed row at width 20 (a column of 8 bytes): `left` and `right`
// as the listing shows them.
std::string sideRow(std::string_view left, std::string_view right) {
  File a;
  File b;
  fill(a, {std::string(left)});
  fill(b, {std::string(right)});
  FormatOptions opts = mode(OutputMode::Side);
  opts.width = 20;
  return renderClassic(opts, a, b, {op('c', 1, 1, 1, 1)}, "", "", {});
}

// The right text is shown whole, its tabs expanded.
TEST(Format, SideExpandsTabs) {
  struct Case {
    std::string name;
    std::string_view in;
    std::string_view want;
  };
  const Case cases[] = {
      {"letter tab letter", "a\tb", "a       b"},
      {"tab after eight", "12345678\tx", "12345678        x"},
      {"tab alone", "\t", "        "},
      {"wide character counts once", "\u00E9\u4E2D\tx", "\u00E9\u4E2D      x"},
      {"NUL", "\0\tx"sv, "\0       x"sv},
      {"invalid kept without tab", "a\xFF\xC3", "a\xFF\xC3"},
      {"invalid replaced with tab", "\xFF\tx", "\uFFFD       x"},
      {"truncated sequence", "\xE2\x82\t", "\uFFFD\uFFFD      "},
      {"surrogate", "\xED\xA0\x80\t", "\uFFFD\uFFFD\uFFFD     "},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sideRow("", c.in),
              std::string(8, ' ') + " | " + std::string(c.want) + "\n");
  }
}

// The left text is cut to the column in bytes and padded to it.
TEST(Format, SideLeftColumn) {
  struct Case {
    std::string_view left;
    std::string_view shown;
  };
  const Case cases[] = {
      {"abcdefghij", "abcdefgh"}, {"abcdefgh", "abcdefgh"},
      {"abc", "abc     "},        {"", "        "},
      {"\u00E9", "\u00E9      "}, {"abcdefg\u00E9", "abcdefg\xC3"},
      {"a\tb", "a       "},       {"\xFF\t", "\uFFFD     "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    EXPECT_EQ(sideRow(c.left, "r"), std::string(c.shown) + " | r\n");
  }
}

FormatOptions painted(OutputMode m, int64_t context = 3) {
  return FormatOptions{.mode = m, .context = context, .color = Color::Ansi};
}

// painted, with the changed words of each pair of lines marked.
FormatOptions marking(OutputMode m, int64_t context = 3) {
  FormatOptions f = painted(m, context);
  f.markWords = true;
  return f;
}

// Each kind of line takes its colour, reset before the line feed; context
// lines and the normal listing's "---" stay plain.
TEST(Format, ColoredListings) {
  const lines a = {"module t;", "x;", "y;", "endmodule"};
  const lines b = {"module t;", "X;", "y;", "z;", "endmodule"};
  const std::vector<Op> ops = {op('c', 2, 1, 2, 1), op('a', 4, 0, 4, 1)};
  checkListings({
      {"normal", painted(OutputMode::Normal), a, b, ops,
       "\x1b[36m2c2\x1b[0m\n\x1b[31m< x;\x1b[0m\n---\n\x1b[32m> X;\x1b[0m\n"
       "\x1b[36m3a4\x1b[0m\n\x1b[32m> z;\x1b[0m\n"},
      {"unified", painted(OutputMode::Unified, 0), a, b, ops,
       "\x1b[1m--- old.v\x1b[0m\n\x1b[1m+++ new.v\x1b[0m\n"
       "\x1b[36m@@ -2,1 +2,1 @@ module t;\x1b[0m\n"
       "\x1b[31m-x;\x1b[0m\n\x1b[32m+X;\x1b[0m\n"
       "\x1b[36m@@ -3,0 +4,1 @@ module t;\x1b[0m\n\x1b[32m+z;\x1b[0m\n"},
      {"context", painted(OutputMode::Context, 1), a, b, ops,
       "\x1b[1m*** old.v\x1b[0m\n\x1b[1m--- new.v\x1b[0m\n"
       "\x1b[36m***************\x1b[0m\n\x1b[36m*** 1,4 ****\x1b[0m\n"
       "  module t;\n\x1b[31m! x;\x1b[0m\n  y;\n  endmodule\n"
       "\x1b[36m--- 1,5 ----\x1b[0m\n  module t;\n\x1b[32m! X;\x1b[0m\n"
       "  y;\n\x1b[32m+ z;\x1b[0m\n  endmodule\n"},
      {"side",
       FormatOptions{.mode = OutputMode::Side,
                     .width = 21,
                     .suppressCommon = true,
                     .color = Color::Ansi},
       a, b, ops,
       "x;        \x1b[36m|\x1b[0m X;\n          \x1b[32m>\x1b[0m z;\n"},
  });
}

// With colour and markWords, the changed words of each pair of lines (the
// removed and the added line at the same place of a change, a "|" row side by
// side) are marked: reverse video inside the coloured line; side by side, where
// the cells are plain, reverse video in red or green, reset before the cell
// ends, and taking no column where a cell is padded or cut (at a tab, in
// UTF-8, or inside the word). A line past the other side's count of a
// change pairs with none and is left unmarked.
TEST(Format, ChangedWordsMarked) {
  const lines a = {"module t;", "  FIFO u_fifo_17 (.CK(clk));", "\tu_17 q;",
                   "\u00E9 ab_1;", "endmodule"};
  const lines b = {"module t;", "  FIFO u_fifo_18 (.CK(clk));", "\tu_18 q;",
                   "\u00E9 ab_2;", "endmodule"};
  const std::vector<Op> one = {op('c', 2, 1, 2, 1)};
  const std::vector<Op> three = {op('c', 2, 3, 2, 3)};
  const std::vector<Op> uneven = {op('c', 2, 3, 2, 2)};
  const lines shorter = {"module t;", "  FIFO u_fifo_18 (.CK(clk));",
                         "\tu_18 q;", "endmodule"};
  const FormatOptions side{.mode = OutputMode::Side,
                           .width = 23,
                           .suppressCommon = true,
                           .color = Color::Ansi,
                           .markWords = true};
  const FormatOptions wide{.mode = OutputMode::Side,
                           .width = 73,
                           .suppressCommon = true,
                           .color = Color::Ansi,
                           .markWords = true};
  checkListings({
      {"normal", marking(OutputMode::Normal), a, b, one,
       "\x1b[36m2c2\x1b[0m\n"
       "\x1b[31m<   FIFO \x1b[7mu_fifo_17\x1b[27m (.CK(clk));\x1b[0m\n---\n"
       "\x1b[32m>   FIFO \x1b[7mu_fifo_18\x1b[27m (.CK(clk));\x1b[0m\n"},
      {"unified", marking(OutputMode::Unified, 0), a, b, one,
       "\x1b[1m--- old.v\x1b[0m\n\x1b[1m+++ new.v\x1b[0m\n"
       "\x1b[36m@@ -2,1 +2,1 @@ module t;\x1b[0m\n"
       "\x1b[31m-  FIFO \x1b[7mu_fifo_17\x1b[27m (.CK(clk));\x1b[0m\n"
       "\x1b[32m+  FIFO \x1b[7mu_fifo_18\x1b[27m (.CK(clk));\x1b[0m\n"},
      {"context", marking(OutputMode::Context, 0), a, b, one,
       "\x1b[1m*** old.v\x1b[0m\n\x1b[1m--- new.v\x1b[0m\n"
       "\x1b[36m***************\x1b[0m\n\x1b[36m*** 2,2 ****\x1b[0m\n"
       "\x1b[31m!   FIFO \x1b[7mu_fifo_17\x1b[27m (.CK(clk));\x1b[0m\n"
       "\x1b[36m--- 2,2 ----\x1b[0m\n"
       "\x1b[32m!   FIFO \x1b[7mu_fifo_18\x1b[27m (.CK(clk));\x1b[0m\n"},
      {"side, cut inside the word, after a tab and in UTF-8", side, a, b, three,
       "  FIFO \x1b[31;7mu_f\x1b[0m \x1b[36m|\x1b[0m   FIFO "
       "\x1b[32;7mu_fifo_18\x1b[0m (.CK(clk));\n"
       "        \x1b[31;7mu_\x1b[0m \x1b[36m|\x1b[0m         "
       "\x1b[32;7mu_18\x1b[0m q;\n"
       "\u00E9 \x1b[31;7mab_1\x1b[0m;   \x1b[36m|\x1b[0m \u00E9 "
       "\x1b[32;7mab_2\x1b[0m;\n"},
      {"side, whole", wide, a, b, one,
       "  FIFO \x1b[31;7mu_fifo_17\x1b[0m (.CK(clk));        \x1b[36m|\x1b[0m  "
       " "
       "FIFO \x1b[32;7mu_fifo_18\x1b[0m (.CK(clk));\n"},
      {"unified, a line without a pair", marking(OutputMode::Unified, 0), a,
       shorter, uneven,
       "\x1b[1m--- old.v\x1b[0m\n\x1b[1m+++ new.v\x1b[0m\n"
       "\x1b[36m@@ -2,3 +2,2 @@ module t;\x1b[0m\n"
       "\x1b[31m-  FIFO \x1b[7mu_fifo_17\x1b[27m (.CK(clk));\x1b[0m\n"
       "\x1b[31m-\t\x1b[7mu_17\x1b[27m q;\x1b[0m\n"
       "\x1b[31m-\u00E9 ab_1;\x1b[0m\n"
       "\x1b[32m+  FIFO \x1b[7mu_fifo_18\x1b[27m (.CK(clk));\x1b[0m\n"
       "\x1b[32m+\t\x1b[7mu_18\x1b[27m q;\x1b[0m\n"},
      {"plain", mode(OutputMode::Normal), a, b, one,
       "2c2\n<   FIFO u_fifo_17 (.CK(clk));\n---\n"
       ">   FIFO u_fifo_18 (.CK(clk));\n"},
  });
}

// Marked words only add sequences, also where a cell is cut and padded
// through tabs, UTF-8 and invalid bytes, and each line that holds a
// sequence ends reset: random pairs of lines, every listing, several
// widths, changes that remove more lines than they add and fewer.
TEST(Format, MarkedWordsAddOnlySequences) {
  const std::string_view pieces[] = {"u_17", "u_18",   " ",    "\t",   "(",
                                     ";",    "\u00E9", "\xFF", "\\e ", "$x"};
  std::mt19937 rng(11);
  const auto line = [&] {
    std::string out;
    for (int k = static_cast<int>(rng() % 9); k > 0; --k) {
      out += pieces[rng() % std::size(pieces)];
    }
    return out;
  };
  const auto strip = [](std::string s) {
    for (size_t at; (at = s.find('\x1b')) != std::string::npos;) {
      s.erase(at, s.find('m', at) - at + 1);
    }
    return s;
  };
  int64_t marked = 0;
  for (int round = 0; round < 100; ++round) {
    const int64_t ac = 1 + round % 3;
    const int64_t bc = 1 + round / 3 % 3;
    lines la = {"module t;"};
    lines lb = {"module t;"};
    for (int64_t k = 0; k < ac; ++k) la.push_back(line());
    for (int64_t k = 0; k < bc; ++k) lb.push_back(line());
    File a;
    File b;
    fill(a, la);
    fill(b, lb);
    const std::vector<Op> ops = {op('c', 2, ac, 2, bc)};
    for (OutputMode m : {OutputMode::Normal, OutputMode::Unified,
                         OutputMode::Context, OutputMode::Side}) {
      for (int64_t width : {20, 27, 41}) {
        SCOPED_TRACE(std::to_string(round) + " " +
                     std::to_string(static_cast<int>(m)) + " " +
                     std::to_string(width));
        FormatOptions plain{.mode = m, .context = 1, .width = width};
        FormatOptions ansi = plain;
        ansi.color = Color::Ansi;
        ansi.markWords = true;
        const std::string p = renderClassic(plain, a, b, ops, "a", "b", {});
        const std::string c = renderClassic(ansi, a, b, ops, "a", "b", {});
        EXPECT_EQ(strip(c), p);
        marked += c.find("7m") != std::string::npos;
        for (size_t at = 0, end; at < c.size(); at = end + 1) {
          end = c.find('\n', at);
          const std::string_view row(c.data() + at, end - at);
          const size_t last = row.rfind('\x1b');
          if (last != std::string_view::npos) {
            EXPECT_EQ(row.substr(last, 4), "\x1b[0m");
          }
        }
      }
    }
  }
  EXPECT_GT(marked, 100);  // the random pairs do mark words
}

// Moved blocks keep their lines as they are and are named where a patch
// tool reads no line: after a unified hunk's heading (each block of the
// hunk in the order the hunk lists its first line), after a context hunk's
// stars (the first file's blocks, then the second's), side by side in the
// empty cell beside the block's first row that has one; with colour their
// lines are magenta. "a;" went down past "b;" and "c;", "e;" and "f;"
// were replaced in place by "f;" and "g;" ("f;" moved a line up).
TEST(Format, MovedBlocksNamed) {
  const lines a = {"module t;", "a;", "b;", "c;",
                   "d;",        "e;", "f;", "endmodule"};
  const lines b = {"module t;", "b;", "c;", "a;",
                   "d;",        "f;", "g;", "endmodule"};
  const std::vector<Op> ops = {op('d', 2, 1, 2, 0), op('a', 5, 0, 4, 1),
                               op('c', 6, 2, 6, 2)};
  const Moves moves = {.moves = {{.a1 = 2, .ac = 1, .b1 = 4, .bc = 1},
                                 {.a1 = 7, .ac = 1, .b1 = 6, .bc = 1}},
                       .byB = {0, 1}};
  File fa;
  File fb;
  fill(fa, a);
  fill(fb, b);
  struct Case {
    std::string name;
    FormatOptions opts;
    std::string want;
  };
  const Case cases[] = {
      {"unified, one hunk", mode(OutputMode::Unified, 1),
       "--- old.v\n+++ new.v\n"
       "@@ -1,8 +1,8 @@ module t; [moved to +4,1] [moved from -2,1] "
       "[moved to +6,1] [moved from -7,1]\n"
       " module t;\n-a;\n b;\n c;\n+a;\n d;\n-e;\n-f;\n+f;\n+g;\n endmodule\n"},
      {"unified, a hunk each", mode(OutputMode::Unified, 0),
       "--- old.v\n+++ new.v\n"
       "@@ -2,1 +1,0 @@ module t; [moved to +4,1]\n-a;\n"
       "@@ -4,0 +4,1 @@ module t; [moved from -2,1]\n+a;\n"
       "@@ -6,2 +6,2 @@ module t; [moved to +6,1] [moved from -7,1]\n"
       "-e;\n-f;\n+f;\n+g;\n"},
      {"context", mode(OutputMode::Context, 1),
       "*** old.v\n--- new.v\n"
       "*************** [moved to +4,1] [moved to +6,1] [moved from -2,1] "
       "[moved from -7,1]\n"
       "*** 1,8 ****\n  module t;\n- a;\n  b;\n  c;\n  d;\n! e;\n! f;\n"
       "  endmodule\n"
       "--- 1,8 ----\n  module t;\n  b;\n  c;\n+ a;\n  d;\n! f;\n! g;\n"
       "  endmodule\n"},
      // "f;" shares its rows with other lines: no cell is free to name it.
      {"side",
       FormatOptions{
           .mode = OutputMode::Side, .width = 43, .suppressCommon = true},
       "a;                   < [moved to +4,1]\n"
       "[moved from -2,1]    > a;\n"
       "e;                   | f;\n"
       "f;                   | g;\n"},
      {"normal, coloured", painted(OutputMode::Normal),
       "\x1b[36m2d1\x1b[0m\n\x1b[35m< a;\x1b[0m\n"
       "\x1b[36m4a4\x1b[0m\n\x1b[35m> a;\x1b[0m\n"
       "\x1b[36m6,7c6,7\x1b[0m\n\x1b[31m< e;\x1b[0m\n\x1b[35m< f;\x1b[0m\n"
       "---\n\x1b[35m> f;\x1b[0m\n\x1b[32m> g;\x1b[0m\n"},
      {"side, coloured",
       FormatOptions{.mode = OutputMode::Side,
                     .width = 43,
                     .suppressCommon = true,
                     .color = Color::Ansi},
       "a;                   \x1b[35m<\x1b[0m [moved to +4,1]\n"
       "[moved from -2,1]    \x1b[35m>\x1b[0m a;\n"
       "e;                   \x1b[35m|\x1b[0m f;\n"
       "f;                   \x1b[35m|\x1b[0m g;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Hunk> hunks =
        classicHunks(ops, c.opts.context, lineCount(fa), lineCount(fb));
    const std::vector<Heading> headings = moduleHeadings(fa, 6);
    EXPECT_EQ(
        render(c.opts, fa, fb, ops, hunks, "old.v", "new.v", headings, moves),
        c.want);
    // Less the names and the colour, the listing without moves: the same
    // lines, so a patch stays one.
    if (c.opts.mode == OutputMode::Side) continue;
    std::string bare = c.want;
    for (size_t at; (at = bare.find('\x1b')) != std::string::npos;) {
      bare.erase(at, bare.find('m', at) - at + 1);
    }
    for (size_t at; (at = bare.find(" [moved ")) != std::string::npos;) {
      bare.erase(at, bare.find(']', at) - at + 1);
    }
    FormatOptions plain = c.opts;
    plain.color = Color::Plain;
    EXPECT_EQ(bare,
              render(plain, fa, fb, ops, hunks, "old.v", "new.v", headings));
  }
}

// Colour only adds SGR sequences: without them every listing is the plain
// one, byte for byte.
TEST(Format, ColorAddsOnlySequences) {
  const lines a = {"module t;", "x;", "y;", "w;", "endmodule"};
  const lines b = {"module t;", "X;", "y;", "endmodule", "z;"};
  const std::vector<Op> ops = {op('c', 2, 1, 2, 1), op('d', 4, 1, 3, 0),
                               op('a', 5, 0, 5, 1)};
  File fa;
  File fb;
  fill(fa, a);
  fill(fb, b);
  const auto strip = [](std::string s) {
    for (size_t at; (at = s.find('\x1b')) != std::string::npos;) {
      s.erase(at, s.find('m', at) - at + 1);
    }
    return s;
  };
  for (OutputMode m : {OutputMode::Normal, OutputMode::Unified,
                       OutputMode::Context, OutputMode::Side}) {
    for (int64_t ctx : {0, 1, 3}) {
      SCOPED_TRACE(static_cast<int>(m) * 10 + ctx);
      FormatOptions plain{.mode = m, .context = ctx, .width = 40};
      FormatOptions ansi = plain;
      ansi.color = Color::Ansi;
      const std::string p = renderClassic(plain, fa, fb, ops, "a", "b", {});
      const std::string c = renderClassic(ansi, fa, fb, ops, "a", "b", {});
      EXPECT_NE(c, p);
      EXPECT_EQ(strip(c), p);
      EXPECT_EQ(p.find('\x1b'), std::string::npos);
    }
  }
}

// A listing written in blocks is the listing render gives, in every mode,
// and a large one leaves in several blocks, none much over a MiB.
TEST(Format, WrittenInBlocksAsRendered) {
  lines la;
  lines lb;
  // Changes ten lines apart: each makes a hunk of its own, and the normal
  // listing of them alone is some MiB. Every hundredth line names a module,
  // so that the unified hunks show headings; a few lines hold tabs and
  // UTF-8, which side by side expands and cuts.
  const std::string pins =
      " ( .A(u_core_u_alu_n1), .B(u_core_u_alu_n2), "
      ".C(u_core_u_alu_n3), .Y(u_core_u_alu_n4) );";
  for (int k = 0; k < 60000; ++k) {
    la.push_back((k % 100 == 0 ? "module m" : "  NAND3X1 U") +
                 std::to_string(k) + (k % 7 == 0 ? "\t\u00e9" : "") + pins);
    lb.push_back(la.back());
    if (k % 10 == 0) lb.back() += " // changed";
    if (k % 20 == 0) lb.back()[2] = 'X';
  }
  File a;
  File b;
  fill(a, la);
  fill(b, lb);
  std::vector<Op> dense;
  for (int64_t k = 1; k <= 60000; k += 10) dense.push_back(op('c', k, 1, k, 1));
  // A few changes far apart: side by side, long stretches of unchanged
  // rows.
  const std::vector<Op> sparse = {op('c', 1, 1, 1, 1),
                                  op('c', 25001, 1, 25001, 1),
                                  op('c', 59991, 1, 59991, 1)};
  const std::vector<Heading> headings = moduleHeadings(a, 60000);
  struct Case {
    std::string name;
    OutputMode mode;
    Color color = Color::Plain;
    bool markWords = false;
    int64_t width = 130;
    bool suppressCommon = false;
  };
  const Case cases[] = {
      {"normal", OutputMode::Normal},
      {"unified", OutputMode::Unified},
      {"context", OutputMode::Context},
      {"side", OutputMode::Side},
      {"normal, words", OutputMode::Normal, Color::Ansi, true},
      {"unified, colour", OutputMode::Unified, Color::Ansi},
      {"context, words", OutputMode::Context, Color::Ansi, true},
      {"side, words, narrow", OutputMode::Side, Color::Ansi, true, 41},
      {"side, changes only", OutputMode::Side, Color::Plain, false, 80, true},
  };
  const std::vector<Op>* const opSets[] = {&dense, &sparse};
  for (const Case& c : cases) {
    for (const std::vector<Op>* ops : opSets) {
      SCOPED_TRACE(c.name + (ops == &sparse ? ", sparse" : ", dense"));
      FormatOptions o = mode(c.mode);
      o.color = c.color;
      o.markWords = c.markWords;
      o.width = c.width;
      o.suppressCommon = c.suppressCommon;
      const std::vector<Hunk> hunks =
          classicHunks(*ops, o.context, lineCount(a), lineCount(b));
      std::string joined;
      int64_t blocks = 0;
      size_t largest = 0;
      writeListing(o, a, b, *ops, hunks, "old.v", "new.v", headings,
                   [&](std::string_view block) {
                     joined += block;
                     ++blocks;
                     largest = std::max(largest, block.size());
                   });
      // Compared whole, not shown: a failure of EXPECT_EQ would print some
      // MiB of both.
      const std::string want =
          render(o, a, b, *ops, hunks, "old.v", "new.v", headings);
      EXPECT_TRUE(joined == want) << "first difference at byte "
                                  << std::mismatch(joined.begin(), joined.end(),
                                                   want.begin(), want.end())
                                             .first -
                                         joined.begin();
      // A listing of some MiB goes out in several blocks.
      if (joined.size() > (size_t{1} << 20)) {
        EXPECT_GT(blocks, 1);
      }
      EXPECT_LT(largest, size_t{1} << 21);
    }
  }
}

}  // namespace
}  // namespace skein
