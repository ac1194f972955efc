#include "compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "records.h"
#include "verilog.h"

namespace skein {
namespace {

// Ignoring case folds the keys as units are cut; the loaded bytes stay as
// they were read.
TEST(Compare, IgnoreCaseFoldsKeysNotText) {
  const std::string_view upper = "MODULE m;\r\n  wire A; // Note\r\nendmodule";
  std::unique_ptr<File> f = fileOf("m.v", upper);
  std::unique_ptr<File> lower =
      fileOf("l.v", "module m;\n  wire a;\nendmodule\n");
  Result<Scan> folded = scanFile(*f, {.ignoreCase = true}, true, false);
  Result<Scan> plain = scanFile(*f, {}, true, false);
  Result<Scan> want = scanFile(*lower, {}, true, false);
  ASSERT_FALSE(folded.err || plain.err || want.err);
  ASSERT_EQ(folded.value.units.size(), 3u);
  ASSERT_EQ(want.value.units.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(folded.value.units[k].key, want.value.units[k].key);
    EXPECT_EQ(folded.value.units[k].startLine, k + 1);
  }
  EXPECT_NE(plain.value.units[0].key, want.value.units[0].key);
  EXPECT_NE(plain.value.units[1].key, want.value.units[1].key);
  EXPECT_EQ(plain.value.units[2].key, want.value.units[2].key);
  EXPECT_EQ(f->src, upper);
}

std::string show(const std::vector<Op>& ops) {
  std::string out;
  for (const Op& o : ops) {
    out += std::to_string(o.a1) + "," + std::to_string(o.ac) +
           static_cast<char>(o.kind) + std::to_string(o.b1) + "," +
           std::to_string(o.bc) + " ";
  }
  return out;
}

// The changes under -i: statement keys and refined line keys fold case,
// plain-text lines never do.
TEST(Compare, CompareUnitsIgnoringCase) {
  struct Case {
    std::string name;
    std::string_view a, b;
    bool textMode;
    std::string plain, folded;
  };
  const Case cases[] = {
      {"differs only in case", "MODULE m;\n  wire A;\nendmodule\n",
       "module m;\n  wire a;\nendmodule\n", false, "1,1c1,1 2,1c2,1 ", ""},
      {"refined lines compare folded", "module m (A,\n  B);\nendmodule\n",
       "module m (a,\n  C);\nendmodule\n", false, "1,2c1,2 ", "2,1c2,1 "},
      {"ENDMODULE ends a statement when folded", "x = 1;\nENDMODULE\ny = 2;\n",
       "x = 1;\nendmodule\ny = 2;\n", false, "2,2c2,2 ", ""},
      {"plain text keeps case", "MODULE m;\nendmodule\n",
       "module m;\nendmodule\n", true, "1,1c1,1 ", "1,1c1,1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<File> a = fileOf("a.v", c.a);
    std::unique_ptr<File> b = fileOf("b.v", c.b);
    for (bool ignoreCase : {false, true}) {
      SCOPED_TRACE(ignoreCase);
      const Result<Comparison> r =
          compareFiles(*a, *b,
                       {.scan = {.ignoreCase = ignoreCase},
                        .text = c.textMode,
                        .checks = false});
      ASSERT_FALSE(r.err);
      EXPECT_EQ(show(r.value.ops), ignoreCase ? c.folded : c.plain);
    }
  }
}

// Pairs of fixtures that differ in one statement, or in plain text in one
// line, whose keys are the same: names found by bench/collide.cc for the
// first two, an escaped name holding the byte 0xFF (hashed as two names)
// for the third. Their keys must still collide, or the pairs show nothing,
// and the change must still be reported.
TEST(Compare, CollidingKeysStillDiffer) {
  struct Case {
    std::string a, b;
    bool textMode;
    std::string want;
  };
  const Case cases[] = {
      {"collide_a.v", "collide_b.v", false, "3,1c3,1 "},
      {"collide_text_a.v", "collide_text_b.v", true, "3,1c3,1 "},
      {"collide_ff_a.v", "collide_ff_b.v", false, "3,1c3,1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    File a;
    File b;
    const std::string dir = SKEIN_DATA "/";
    ASSERT_FALSE(loadFile(dir + c.a, a));
    ASSERT_FALSE(loadFile(dir + c.b, b));
    ASSERT_NE(a.src, b.src);
    const CompareOptions opt{.text = c.textMode};
    Result<ScannedPair> s = scanInputs(a, b, opt);
    ASSERT_FALSE(s.err);
    EXPECT_TRUE(s.value.a.issues.empty() && s.value.b.issues.empty());
    const Comparison r = compareScanned(a, b, s.value, opt);
    EXPECT_EQ(r.textMode, c.textMode);
    ASSERT_EQ(r.ua.size(), r.ub.size());
    for (size_t k = 0; k < r.ua.size(); ++k) {
      EXPECT_EQ(r.ua[k].key, r.ub[k].key) << "unit " << k;
    }
    EXPECT_EQ(show(r.ops), c.want);
  }
}

// Long scripts are confirmed in shares of 65,536 equal pairs: a pair on
// either side of the first cut (the seams below, two changed units coming
// before them) or at an end must still show, in both modes, and pairs laid
// out differently must still compare equal.
TEST(Compare, CompareUnitsConfirmsLongScripts) {
  constexpr int64_t n = 100001;  // units, and lines
  struct Case {
    std::string name;
    bool textMode;
    std::string_view same, sameLaidOut, inA, inB;
  };
  const Case cases[] = {
      // An escaped name with 0xFF in it keys as the two names.
      {"statements", false, "x ;", "  x;",
       "\\a\xFF"
       "b ;",
       "\\a b ;"},
      // Names found by bench/collide.cc, as in collide_text_a.v.
      {"lines", true, "x ;", "x ;", "assign y = wj6jt9JKTLla;",
       "assign y = wGzRviTgouEo;"},
  };
  for (const Case& c : cases) {
    for (int64_t seam : {65537, 65538, 65539}) {
      SCOPED_TRACE(c.name + " " + std::to_string(seam));
      const int64_t marked[] = {0, 777, seam, n - 1};
      std::string a;
      std::string b;
      std::string want;
      for (int64_t k = 0; k < n; ++k) {
        const bool isMarked = std::find(std::begin(marked), std::end(marked),
                                        k) != std::end(marked);
        a += isMarked ? c.inA : c.same;
        b += isMarked ? c.inB : k % 3 == 0 ? c.sameLaidOut : c.same;
        a += '\n';
        b += '\n';
        if (isMarked) {
          const std::string line = std::to_string(k + 1);
          want += line + ",1c" + line + ",1 ";
        }
      }
      std::unique_ptr<File> fa = fileOf("a.v", a);
      std::unique_ptr<File> fb = fileOf("b.v", b);
      const Result<Comparison> r =
          compareFiles(*fa, *fb, {.text = c.textMode, .checks = false});
      ASSERT_FALSE(r.err);
      ASSERT_EQ(std::ssize(r.value.ua), n);
      ASSERT_EQ(std::ssize(r.value.ub), n);
      for (int64_t k : marked) {
        EXPECT_EQ(r.value.ua[k].key, r.value.ub[k].key) << "unit " << k;
      }
      EXPECT_EQ(show(r.value.ops), want);
    }
  }
}

// Changes in thousands of places are narrowed in shares, on every core
// there is, and come out in order, each narrowed to its own line.
TEST(Compare, ManyChangesNarrowedInOrder) {
  constexpr int n = 6000;
  std::string a;
  std::string b;
  std::string want;
  for (int k = 0; k < n; ++k) {
    const std::string w = std::to_string(k);
    a += "assign x" + w + " =\n  y" + w + ";\n";
    b += "assign x" + w + " =\n  " + (k % 2 == 0 ? "z" : "y") + w + ";\n";
    if (k % 2 == 0) {
      const std::string line = std::to_string(2 * k + 2);
      want += line + ",1c" + line + ",1 ";
    }
  }
  std::unique_ptr<File> fa = fileOf("a.v", a);
  std::unique_ptr<File> fb = fileOf("b.v", b);
  for (bool cuts : {false, true}) {
    SCOPED_TRACE(cuts ? "content cuts" : "plain");
    const Result<Comparison> r = compareFiles(
        *fa, *fb, {.scan = {.contentCuts = cuts}, .checks = false});
    ASSERT_FALSE(r.err);
    EXPECT_EQ(show(r.value.ops), want);
  }
}

// What one comparison decides and plans: line by line under -a or when
// either file has findings (unless the fallback is off), hunks for the
// unified and context listings only, headings for unified statement
// listings only.
TEST(Compare, DecidesTheModeAndPlansForTheListing) {
  constexpr std::string_view a = "module m;\n  wire x;\nendmodule\n";
  constexpr std::string_view b = "module m;\n  wire y;\nendmodule\n";
  constexpr std::string_view broken = "module m;\n  wire (y;\nendmodule\n";
  struct Case {
    std::string name;
    std::string_view b;
    CompareOptions opt;
    bool textMode;
    std::string ops;
    size_t hunks;
    std::vector<std::string> headings;
  };
  const Case cases[] = {
      {"normal: no hunks", b, {}, false, "2,1c2,1 ", 0, {}},
      {"unified: a hunk and its module line",
       b,
       {.mode = OutputMode::Unified},
       false,
       "2,1c2,1 ",
       1,
       {"module m;"}},
      {"context: no headings",
       b,
       {.mode = OutputMode::Context},
       false,
       "2,1c2,1 ",
       1,
       {}},
      {"-a: lines, no headings",
       b,
       {.text = true, .mode = OutputMode::Unified},
       true,
       "2,1c2,1 ",
       1,
       {}},
      {"findings: lines", broken, {}, true, "2,1c2,1 ", 0, {}},
      {"findings without the fallback: statements",
       broken,
       {.fallback = false},
       false,
       "2,2c2,2 ",
       0,
       {}},
      {"findings unchecked: statements",
       broken,
       {.checks = false},
       false,
       "2,2c2,2 ",
       0,
       {}},
      {"equal: nothing planned",
       a,
       {.mode = OutputMode::Unified},
       false,
       "",
       0,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<File> fa = fileOf("a.v", a);
    std::unique_ptr<File> fb = fileOf("b.v", c.b);
    const Result<Comparison> r = compareFiles(*fa, *fb, c.opt);
    ASSERT_FALSE(r.err);
    EXPECT_EQ(r.value.textMode, c.textMode);
    EXPECT_EQ(show(r.value.ops), c.ops);
    EXPECT_EQ(r.value.hunks.size(), c.hunks);
    std::vector<std::string> headings;
    for (const Heading& h : r.value.headings) headings.push_back(h.text);
    EXPECT_EQ(headings, c.headings);
  }
}

// Moves are sought only when asked for. A statement is weighed by its tokens,
// so a comment counts only where it is one, and in plain text by its line: the
// instance alone has 11 letters and digits, its comment 15 more.
TEST(Compare, MovesWhenAskedFor) {
  constexpr std::string_view a =
      "module m;\n  sub u_sub (.a(x), .b(y)); // moved from the top\n"
      "  wire w;\n  assign p = q;\n  assign r = s;\nendmodule\n";
  constexpr std::string_view b =
      "module m;\n  wire w;\n  assign p = q;\n  assign r = s;\n"
      "  sub u_sub (.a(x), .b(y)); // moved from the top\nendmodule\n";
  struct Case {
    std::string name;
    CompareOptions opt;
    std::string moves;  // each as "a1,ac>b1,bc "
  };
  const Case cases[] = {
      {"off", {}, ""},
      {"statements", {.moves = true}, ""},
      {"statements, comments kept",
       {.scan = {.keepComments = true}, .moves = true},
       "2,1>5,1 "},
      {"plain text", {.text = true, .moves = true}, "2,1>5,1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<File> fa = fileOf("a.v", a);
    std::unique_ptr<File> fb = fileOf("b.v", b);
    const Result<Comparison> r = compareFiles(*fa, *fb, c.opt);
    ASSERT_FALSE(r.err);
    ASSERT_FALSE(r.value.ops.empty());
    std::string got;
    for (const Move& m : r.value.moves.moves) {
      got += std::to_string(m.a1) + "," + std::to_string(m.ac) + ">" +
             std::to_string(m.b1) + "," + std::to_string(m.bc) + " ";
    }
    EXPECT_EQ(got, c.moves);
  }
}

// The findings stay in the scans for the driver to report, and the
// comparison drops them; a lexer error names its file, the first file's
// winning when both have one.
TEST(Compare, ScansKeepFindingsAndNameTheirFile) {
  std::unique_ptr<File> good = fileOf("good.v", "wire a;\n");
  std::unique_ptr<File> open1 = fileOf("one.v", "wire a;\n/* open\n");
  std::unique_ptr<File> open2 = fileOf("two.v", "\"open\n");
  std::unique_ptr<File> broken = fileOf("broken.v", "wire (a;\n");
  Result<ScannedPair> s = scanInputs(*good, *broken, {});
  ASSERT_FALSE(s.err);
  EXPECT_TRUE(s.value.a.issues.empty());
  EXPECT_FALSE(s.value.b.issues.empty());
  const Comparison c = compareScanned(*good, *broken, s.value, {});
  EXPECT_TRUE(c.textMode);
  EXPECT_TRUE(s.value.b.issues.empty());
  EXPECT_TRUE(s.value.a.units.empty() && s.value.b.units.empty());

  const Result<ScannedPair> both = scanInputs(*open1, *open2, {});
  ASSERT_TRUE(both.err);
  EXPECT_TRUE(both.err->msg.starts_with("one.v: line ")) << both.err->msg;
  const Result<Comparison> onlySecond = compareFiles(*good, *open2, {});
  ASSERT_TRUE(onlySecond.err);
  EXPECT_TRUE(onlySecond.err->msg.starts_with("two.v: line "))
      << onlySecond.err->msg;
  const Result<Scan> one = scanInput(*open1, {});
  ASSERT_TRUE(one.err);
  EXPECT_EQ(one.err->msg, both.err->msg);

  // Large inputs are scanned on two threads, with the same outcome.
  const std::string pad(size_t{1} << 20, '\n');
  std::unique_ptr<File> big1 = fileOf("big1.v", pad + "/* open\n");
  std::unique_ptr<File> big2 = fileOf("big2.v", pad + "\"open\n");
  const Result<ScannedPair> bigs = scanInputs(*big1, *big2, {});
  ASSERT_TRUE(bigs.err);
  EXPECT_EQ(bigs.err->msg, "big1.v: line " + std::to_string((1 << 20) + 1) +
                               ": unterminated block comment");
  std::unique_ptr<File> bigBroken = fileOf("big3.v", pad + "wire (a;\n");
  const Result<ScannedPair> second = scanInputs(*bigBroken, *big2, {});
  ASSERT_TRUE(second.err);
  EXPECT_TRUE(second.err->msg.starts_with("big2.v: line ")) << second.err->msg;
  const Result<ScannedPair> found = scanInputs(*bigBroken, *bigBroken, {});
  ASSERT_FALSE(found.err);
  EXPECT_EQ(found.value.a.issues.size(), found.value.b.issues.size());
  EXPECT_FALSE(found.value.a.issues.empty());
}

}  // namespace
}  // namespace skein
