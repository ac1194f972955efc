#include "main.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "text.h"
#include "verilog.h"

namespace skein {
namespace {

TEST(Main, Label) {
  const std::vector<std::string> two = {"", "new"};
  EXPECT_EQ(label("a.v", two, 0), "a.v");  // empty label keeps the path
  EXPECT_EQ(label("b.v", two, 1), "new");
  EXPECT_EQ(label("b.v", {"old"}, 1), "b.v");
  EXPECT_EQ(label("a.v", {"old", "new", "third"}, 0), "old");
}

std::unique_ptr<File> fileOf(std::string path, std::string_view src) {
  auto f = std::make_unique<File>();
  f->path = std::move(path);
  f->src = src;
  indexLines(*f);
  return f;
}

// What reportIssues writes to a scratch stream.
std::string report(const std::vector<NamedIssues>& all,
                   const ScanOptions& opt) {
  std::FILE* tmp = std::tmpfile();
  EXPECT_NE(tmp, nullptr);
  if (tmp == nullptr) return {};
  reportIssues(tmp, all, opt);
  std::rewind(tmp);
  std::string got;
  for (int c; (c = std::fgetc(tmp)) != EOF;) got += static_cast<char>(c);
  std::fclose(tmp);
  return got;
}

TEST(Main, ReportIssuesUsesPathsInOrder) {
  std::unique_ptr<File> a = fileOf("a.v", "");
  std::unique_ptr<File> b = fileOf("b.v", "INV u1 (a) INV u2 (b);\n");
  // The named token of a two-instances finding is "INV" at offset 11.
  const std::vector<NamedIssues> all = {
      {.file = a.get(),
       .issues = {{.line = 12, .kind = IssueKind::UnclosedBracket, .a = '('},
                  {.line = 3,
                   .kind = IssueKind::UnmatchedCloser,
                   .a = ')',
                   .b = '('}}},
      {.file = b.get(),
       .issues =
           {{.line = 1, .kind = IssueKind::TwoInstances, .b = 3, .at = 11}}},
  };
  EXPECT_EQ(report(all, {}),
            "skein: warning: a.v: line 12: '(' is never closed\n"
            "skein: warning: a.v: line 3: ')' without a matching '('\n"
            "skein: warning: b.v: line 1: possible missing ';' before 'INV' "
            "(two instances in one statement)\n");
  // The token is shown as it compares.
  EXPECT_EQ(report({all[1]}, {.ignoreCase = true}),
            "skein: warning: b.v: line 1: possible missing ';' before 'inv' "
            "(two instances in one statement)\n");
  EXPECT_EQ(report({}, {}), "");
}

// Reports are written in blocks; none of the lines may be lost or doubled
// where one block ends and the next begins.
TEST(Main, ReportIssuesWritesLargeReportsWhole) {
  std::unique_ptr<File> a = fileOf("a.v", "");
  std::unique_ptr<File> b = fileOf("dir/b.v", "");
  NamedIssues na{.file = a.get()};
  NamedIssues nb{.file = b.get()};
  std::string want;
  for (int k = 1; k <= 7000; ++k) {
    NamedIssues& n = k % 3 == 0 ? nb : na;
    n.issues.push_back(
        {.line = k, .kind = IssueKind::UnmatchedCloser, .a = ')', .b = '('});
  }
  for (const NamedIssues* n : {&na, &nb}) {
    for (const Issue& i : n->issues) {
      want += "skein: warning: " + n->file->path + ": line " +
              std::to_string(i.line) + ": ')' without a matching '('\n";
    }
  }
  ASSERT_GT(want.size(), 3u << 16);
  EXPECT_EQ(report({na, nb}, {}), want);
}

// Ignoring case folds the keys as units are cut; the loaded bytes stay as
// they were read.
TEST(Main, IgnoreCaseFoldsKeysNotText) {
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
TEST(Main, CompareUnitsIgnoringCase) {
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
      const ScanOptions opt{.ignoreCase = ignoreCase};
      std::vector<Unit> ua;
      std::vector<Unit> ub;
      if (c.textMode) {
        ua = lineUnits(*a);
        ub = lineUnits(*b);
      } else {
        Result<Scan> sa = scanFile(*a, opt, true, false);
        Result<Scan> sb = scanFile(*b, opt, true, false);
        ASSERT_FALSE(sa.err || sb.err);
        ua = std::move(sa.value.units);
        ub = std::move(sb.value.units);
      }
      EXPECT_EQ(show(compareUnits(*a, ua, *b, ub, c.textMode, opt)),
                ignoreCase ? c.folded : c.plain);
    }
  }
}

// Pairs of fixtures that differ in one statement, or in plain text in one
// line, whose keys are the same: names found by bench/collide.cc for the
// first two, an escaped name holding the byte 0xFF (hashed as two names)
// for the third. Their keys must still collide, or the pairs show nothing,
// and the change must still be reported.
TEST(Main, CollidingKeysStillDiffer) {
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
    std::vector<Unit> ua;
    std::vector<Unit> ub;
    if (c.textMode) {
      ua = lineUnits(a);
      ub = lineUnits(b);
    } else {
      Result<Scan> sa = scanFile(a, {}, true, true);
      Result<Scan> sb = scanFile(b, {}, true, true);
      ASSERT_FALSE(sa.err || sb.err);
      EXPECT_TRUE(sa.value.issues.empty() && sb.value.issues.empty());
      ua = std::move(sa.value.units);
      ub = std::move(sb.value.units);
    }
    ASSERT_EQ(ua.size(), ub.size());
    for (size_t k = 0; k < ua.size(); ++k) {
      EXPECT_EQ(ua[k].key, ub[k].key) << "unit " << k;
    }
    EXPECT_EQ(show(compareUnits(a, ua, b, ub, c.textMode, {})), c.want);
  }
}

// Long scripts are confirmed in two halves: a pair on either side of the
// cut or at an end must still show, in both modes, and pairs laid out
// differently must still compare equal.
TEST(Main, CompareUnitsConfirmsLongScripts) {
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
    for (int64_t seam : {n / 2 - 1, n / 2}) {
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
      std::vector<Unit> ua;
      std::vector<Unit> ub;
      if (c.textMode) {
        ua = lineUnits(*fa);
        ub = lineUnits(*fb);
      } else {
        Result<Scan> sa = scanFile(*fa, {}, true, false);
        Result<Scan> sb = scanFile(*fb, {}, true, false);
        ASSERT_FALSE(sa.err || sb.err);
        ua = std::move(sa.value.units);
        ub = std::move(sb.value.units);
      }
      ASSERT_EQ(std::ssize(ua), n);
      ASSERT_EQ(std::ssize(ub), n);
      for (int64_t k : marked) {
        EXPECT_EQ(ua[k].key, ub[k].key) << "unit " << k;
      }
      EXPECT_EQ(show(compareUnits(*fa, ua, *fb, ub, c.textMode, {})), want);
    }
  }
}

TEST(Main, ListingColor) {
  struct Case {
    ColorChoice choice;
    bool terminal;
    const char* noColor;
    Color want;
  };
  const Case cases[] = {
      {ColorChoice::Never, true, nullptr, Color::Plain},
      {ColorChoice::Always, false, "1", Color::Ansi},  // asked for: NO_COLOR
      {ColorChoice::Auto, true, nullptr, Color::Ansi},
      {ColorChoice::Auto, true, "", Color::Ansi},  // empty counts as unset
      {ColorChoice::Auto, true, "1", Color::Plain},
      {ColorChoice::Auto, true, "0", Color::Plain},  // any value opts out
      {ColorChoice::Auto, false, nullptr, Color::Plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.choice)) +
                 (c.terminal ? " tty " : " pipe ") +
                 (c.noColor ? c.noColor : "(unset)"));
    EXPECT_EQ(listingColor(c.choice, c.terminal, c.noColor), c.want);
  }
}

TEST(Main, JoinPath) {
  EXPECT_EQ(joinPath("a", "x.v"), "a/x.v");
  EXPECT_EQ(joinPath("a/", "x.v"), "a/x.v");
  EXPECT_EQ(joinPath("a", ""), "a");
  EXPECT_EQ(joinPath("", "x.v"), "x.v");
  EXPECT_EQ(joinPath("/", "x.v"), "/x.v");
}

std::string show(const std::vector<TreeEntry>& es) {
  std::string out;
  for (const TreeEntry& e : es) {
    switch (e.kind) {
      case TreeEntryKind::Pair:
        out += "pair ";
        break;
      case TreeEntryKind::OnlyLeft:
        out += "left ";
        break;
      case TreeEntryKind::OnlyRight:
        out += "right ";
        break;
      case TreeEntryKind::LeftDir:
        out += "leftdir ";
        break;
      case TreeEntryKind::RightDir:
        out += "rightdir ";
        break;
      case TreeEntryKind::Trouble:
        out += "trouble " + e.msg;
        break;
    }
    out += joinPath(e.dir, e.name) + "\n";
  }
  return out;
}

// Entries pair up by relative path in walk order: names in byte order
// ('B' before 'a', "a.v" before "a" + "/..." would not be), a directory on
// both sides entered in its place, one on one side only not entered.
TEST(Main, PairTrees) {
  namespace fs = std::filesystem;
  const fs::path root =
      fs::temp_directory_path() / ("skein_pair_" + std::to_string(::getpid()));
  fs::remove_all(root);
  const auto touch = [&](const std::string& rel) {
    fs::create_directories((root / rel).parent_path());
    std::FILE* f = std::fopen((root / rel).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  };
  for (const char* p :
       {"l/B.v", "l/a/x.v", "l/a/y.v", "l/a.v", "l/c/k.v", "l/d", "l/e/f.v",
        "l/only/z.v", "r/B.v", "r/a/y.v", "r/a/w.v", "r/a.v", "r/c", "r/d/k.v",
        "r/e/f.v", "r/new.v"}) {
    touch(p);
  }
  const std::string l = (root / "l").string();
  const std::string r = (root / "r").string();
  EXPECT_EQ(show(pairTrees(l, r)),
            "pair B.v\n"
            "right a/w.v\n"
            "left a/x.v\n"
            "pair a/y.v\n"
            "pair a.v\n"
            "leftdir c\n"
            "rightdir d\n"
            "pair e/f.v\n"
            "right new.v\n"
            "left only\n");
  // Links that lead back up are followed once, then reported.
  fs::create_directory_symlink("..", root / "l" / "e" / "up");
  fs::create_directory_symlink("..", root / "r" / "e" / "up");
  EXPECT_EQ(show(pairTrees(l + "/e", r + "/e")),
            "pair f.v\n"
            "pair up/B.v\n"
            "right up/a/w.v\n"
            "left up/a/x.v\n"
            "pair up/a/y.v\n"
            "pair up/a.v\n"
            "leftdir up/c\n"
            "rightdir up/d\n"
            "trouble " +
                l +
                "/e/up/e: directory loop, not entered\n"
                "right up/new.v\n"
                "left up/only\n");
  // A missing tree is trouble, reported with the path as given.
  EXPECT_EQ(show(pairTrees(l, r + "/none")),
            "trouble open " + r + "/none: no such file or directory\n");
  fs::remove_all(root);
}

}  // namespace
}  // namespace skein
