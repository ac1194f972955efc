#include "refine.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "compare.h"
#include "file.h"
#include "records.h"
#include "verilog.h"

namespace skein {

namespace {

using ops = std::vector<Op>;

// As show gives the ops, or nothing where refinement gave none.
std::optional<std::vector<std::string>> show(const std::optional<ops>& v) {
  if (!v) {
    return std::nullopt;
  }
  return show(*v);
}

// The line keys of a unit from `first` on whose k-th line holds the
// space-separated tokens of lines[k]; "" is a line without tokens.
LineKeys keysOf(int64_t first, const std::vector<std::string>& lines) {
  LineKeys out{.first = first, .count = std::ssize(lines)};
  for (int64_t k = 0; k < std::ssize(lines); ++k) {
    std::istringstream in(lines[k]);
    std::string key;
    for (std::string t; in >> t;) {
      key += key.empty() ? "" : "\x1F";
      key += t;
    }
    if (!key.empty()) {
      out.lines.push_back({first + k, key});
    }
  }
  return out;
}

TEST(Refine, UnitPairs) {
  struct Case {
    std::string name;
    int64_t startA;
    std::vector<std::string> a;
    int64_t startB;
    std::vector<std::string> b;
    std::optional<ops> want;
  };
  const Case cases[] = {
      {"middle line",
       10,
       {"K1", "K2", "K3"},
       20,
       {"K1", "X", "K3"},
       ops{op('c', 11, 1, 21, 1)}},
      {"two separate lines",
       1,
       {"a", "b", "c", "d", "e"},
       1,
       {"a", "B", "c", "D", "e"},
       ops{op('c', 2, 1, 2, 1), op('c', 4, 1, 4, 1)}},
      {"adjacent lines form one change",
       5,
       {"a", "b", "c", "d"},
       7,
       {"a", "B", "C", "d"},
       ops{op('c', 6, 2, 8, 2)}},
      {"last line", 1, {"a", "b"}, 1, {"a", "c"}, ops{op('c', 2, 1, 2, 1)}},
      {"first line", 1, {"a", "b"}, 1, {"c", "b"}, ops{op('c', 1, 1, 1, 1)}},
      {"blank line equals blank line",
       1,
       {"k x", "", "y ;"},
       1,
       {"k x", "", "z ;"},
       ops{op('c', 3, 1, 3, 1)}},
      {"blank line against tokens",
       1,
       {"a", "", "c"},
       1,
       {"a", "b", "c"},
       ops{op('c', 2, 1, 2, 1)}},
      {"tokens against a blank line",
       1,
       {"a", "b", "c"},
       1,
       {"a", "", "c"},
       ops{op('c', 2, 1, 2, 1)}},
      {"token boundaries count",
       3,
       {"a b"},
       3,
       {"ab"},
       ops{op('c', 3, 1, 3, 1)}},
      {"same line keys", 1, {"a b", "c"}, 4, {"a b", "c"}, std::nullopt},
      {"plain text lines", 2, {""}, 2, {""}, std::nullopt},
      {"deleted line",
       10,
       {"K1", "K2", "K3"},
       20,
       {"K1", "K3"},
       ops{op('d', 11, 1, 21, 0)}},
      {"added line",
       10,
       {"K1", "K3"},
       20,
       {"K1", "K2", "K3"},
       ops{op('a', 11, 0, 21, 1)}},
      {"before the first match",
       10,
       {"X", "K"},
       20,
       {"K", "W", "V"},
       ops{op('d', 10, 1, 20, 0), op('a', 12, 0, 21, 2)}},
      {"tie goes to the first file",
       1,
       {"X", "Y"},
       1,
       {"Y", "X", "Z"},
       ops{op('d', 1, 1, 1, 0), op('a', 3, 0, 2, 2)}},
      {"unmatched tails",
       1,
       {"K", "A", "B"},
       1,
       {"K", "C"},
       ops{op('c', 2, 2, 2, 1)}},
      {"blank line matches blank line",
       1,
       {"a", "", "", "b"},
       1,
       {"a", "", "c"},
       ops{op('c', 3, 2, 3, 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(show(refinePair(keysOf(c.startA, c.a), keysOf(c.startB, c.b))),
              show(c.want));
  }
}

// Equal line counts are compared offset by offset unless aligning the line
// keys lists strictly fewer lines (ac + bc summed over the ops); a tie keeps
// the offsets.
TEST(Refine, EqualLineCounts) {
  struct Case {
    std::string name;
    int64_t startA;
    std::vector<std::string> a;
    int64_t startB;
    std::vector<std::string> b;
    ops want;
  };
  const Case cases[] = {
      // Kept by offset.
      {"one line changed",
       1,
       {"k", "a", "b", "c"},
       1,
       {"k", "a", "B", "c"},
       ops{op('c', 3, 1, 3, 1)}},
      {"two separate lines changed, as many listed either way",
       1,
       {"k", "a", "", "b", "c"},
       1,
       {"k", "A", "", "b", "C"},
       ops{op('c', 2, 1, 2, 1), op('c', 5, 1, 5, 1)}},
      {"an alignment shifted by one ties",
       1,
       {"a", "x", "b"},
       1,
       {"b", "x", "a"},
       ops{op('c', 1, 1, 1, 1), op('c', 3, 1, 3, 1)}},
      // Aligned: fewer lines.
      {"a line deleted, a blank line added further down",
       10,
       {"k", "x", "a", "b", "", "c", "d", "", "e"},
       20,
       {"k", "a", "b", "", "c", "d", "", "", "e"},
       ops{op('d', 11, 1, 21, 0), op('a', 18, 0, 27, 1)}},
      {"a line added, one deleted further down",
       1,
       {"k", "a", "b", "c", "d"},
       1,
       {"k", "n", "a", "b", "c"},
       ops{op('a', 2, 0, 2, 1), op('d', 5, 1, 6, 0)}},
      {"two lines deleted, two blank lines added",
       1,
       {"x", "y", "a", "b", "c", "", "d"},
       1,
       {"a", "b", "c", "", "", "", "d"},
       ops{op('d', 1, 2, 1, 0), op('a', 7, 0, 5, 2)}},
      {"a changed line moved past a blank line",
       1,
       {"k", "a", "", "z"},
       1,
       {"k", "", "b", "z"},
       ops{op('d', 2, 1, 2, 0), op('a', 4, 0, 3, 1)}},
      {"neighbours swapped",
       5,
       {"a", "b", "c"},
       5,
       {"b", "a", "c"},
       ops{op('d', 5, 1, 5, 0), op('a', 7, 0, 6, 1)}},
      {"the shift ends in a changed line",
       1,
       {"k", "x", "a", "b", "c"},
       1,
       {"k", "a", "b", "c", "z"},
       ops{op('d', 2, 1, 2, 0), op('a', 6, 0, 5, 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.a.size(), c.b.size());
    EXPECT_EQ(show(refinePair(keysOf(c.startA, c.a), keysOf(c.startB, c.b))),
              show(c.want));
  }
}

// The alignment of equal line counts keeps to the table budget: past it the
// offset comparison stands, however many lines it lists. Both units hold a
// line deleted at the top and a blank line added at the bottom.
TEST(Refine, EqualLineCountsTableBudget) {
  struct Case {
    std::string name;
    int64_t n;
    bool aligned;
  };
  const Case cases[] = {
      {"largest table within budget", 2895, true},
      {"table over budget", 2896, false},
      {"far over budget", 1'000'000'000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LineKeys a{1, c.n, {{1, "x"}, {2, "a"}, {3, "b"}, {c.n, "z"}}};
    const LineKeys b{1, c.n, {{1, "a"}, {2, "b"}, {c.n, "z"}}};
    const ops want = c.aligned
                         ? ops{op('d', 1, 1, 1, 0), op('a', c.n, 0, c.n - 1, 1)}
                         : ops{op('c', 1, 3, 1, 3)};
    EXPECT_EQ(show(refinePair(a, b)), show(want));
  }
}

// A statement may be spread over any number of blank or comment lines; the
// cost must follow the lines that hold tokens.
TEST(Refine, GivenSpans) {
  constexpr int64_t far = 1'000'000'000;
  constexpr int64_t largest = std::numeric_limits<int64_t>::max();
  struct Case {
    std::string name;
    LineKeys a;
    LineKeys b;
    std::optional<ops> want;
  };
  const Case cases[] = {
      {"same line count, change on the last line",
       {1, far, {{1, "k"}, {far, "x"}}},
       {5, far, {{5, "k"}, {far + 4, "y"}}},
       ops{op('c', far, 1, far + 4, 1)}},
      {"same line count, change on the first line",
       {1, far, {{1, "k"}, {far, "x"}}},
       {1, far, {{1, "j"}, {far, "x"}}},
       ops{op('c', 1, 1, 1, 1)}},
      {"same line count, tokens on other lines",
       {1, far, {{1, "k"}, {far, "x"}}},
       {1, far, {{1, "k"}, {far - 1, "x"}}},
       ops{op('c', far - 1, 2, far - 1, 2)}},
      {"different line counts over the table budget",
       {1, far, {{1, "k"}, {far, "x"}}},
       {1, far + 1, {{1, "k"}, {far + 1, "y"}}},
       std::nullopt},
      {"different line counts, one up to the largest line number",
       {1, largest, {{1, "k"}}},
       {1, 5, {{1, "k"}, {5, "y"}}},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(show(refinePair(c.a, c.b)), show(c.want));
  }
}

// Units whose given lines leave some of their tokens out: only the tokens
// on the given lines are compared.
TEST(Refine, GivenUnitSpans) {
  struct Case {
    std::string name;
    std::string a;
    std::string b;
    UnitEdit editB;
    std::optional<ops> want;
  };
  const Case cases[] = {
      {"differences outside the lines", "p\nk\n\nq ;\n", "P\nk\n\nQ ;\n",
       [](std::vector<Unit>& u) {
         u[0].startLine = 2;
         u[0].endLine = 3;
       },
       std::nullopt},
      {"differences outside the lines, other line counts", "p\nk\n\nq ;\n",
       "P\nk\n\n\nQ ;\n",
       [](std::vector<Unit>& u) {
         u[0].startLine = 2;
         u[0].endLine = 4;
       },
       ops{op('a', 4, 0, 4, 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<File> a = fileOf(c.a);
    const std::unique_ptr<File> b = fileOf(c.b);
    std::vector<Unit> ua = unitsOf(*a, {});
    std::vector<Unit> ub = unitsOf(*b, {});
    ASSERT_EQ(ua.size(), 1u);
    ASSERT_EQ(ub.size(), 1u);
    ua[0].startLine = 2;
    ua[0].endLine = 3;
    c.editB(ub);
    EXPECT_EQ(show(refinePair(unitLineKeys(*a, ua, 0, {}),
                              unitLineKeys(*b, ub, 0, {}))),
              show(c.want));
  }
}

TEST(Refine, OverBudget) {
  constexpr int64_t budget = refineTableBudget;
  constexpr int64_t largest = std::numeric_limits<int64_t>::max();
  struct Case {
    int64_t na;
    int64_t nb;
    bool over;
  };
  const Case cases[] = {
      {1, budget / 2 - 1, false},  // 2 (n + 1) counts, exactly the budget
      {1, budget / 2, true},      {budget / 2, 1, true},  {2895, 2895, false},
      {2896, 2896, true},         {0, budget - 1, false}, {0, budget, true},
      {budget, 0, true},          {largest, 1, true},     {1, largest, true},
      {largest, largest, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.na << " x " << c.nb);
    EXPECT_EQ(overBudget(c.na, c.nb), c.over);
  }
}

// The driver refines each run of changes whose sides pair up, unit by
// unit, and then joins changes that share a line.
TEST(Refine, Runs) {
  struct Case {
    std::string name;
    std::string a;
    std::string b;
    ScanOptions opt;
    std::vector<Op> want;
    UnitEdit editA = nullptr;
  };
  const Case cases[] = {
      {"pairs in order",
       "a\nb ;\nc\nd ;\n",
       "A\nb ;\nc\nD ;\n",
       {},
       {op('c', 1, 1, 1, 1), op('c', 4, 1, 4, 1)}},
      // Line 2 holds the end of one unit and the start of the next.
      {"a shared line counts for each unit",
       "x\ny ; p\nq ;\n",
       "x\nY ; p\nQ ;\n",
       {},
       {op('c', 2, 1, 2, 1), op('c', 3, 1, 3, 1)}},
      {"both units change the shared line",
       "x\ny ; p\nq ;\n",
       "x\nY ; P\nq ;\n",
       {},
       {op('c', 2, 1, 2, 1)}},
      {"one pair without a differing line fails the run",
       "a ;\nb\nc ;\n",
       "A ;\nb\nc ;\n",
       {},
       {op('c', 1, 3, 1, 3)},
       [](std::vector<Unit>& u) { u[1].key ^= 1; }},
      {"case ignored in line keys",
       "a\nB ;\n",
       "A\nc ;\n",
       {.ignoreCase = true},
       {op('c', 2, 1, 2, 1)}},
      {"case counts otherwise",
       "a\nB ;\n",
       "A\nc ;\n",
       {},
       {op('c', 1, 2, 1, 2)}},
      {"shown comments count",
       "a /* x */\nb ;\n",
       "a /* y */\nb ;\n",
       {.keepComments = true},
       {op('c', 1, 1, 1, 1)}},
      // One escaped name holding 0x1F against two names: line 1 differs.
      {"a separator byte in a text is no separator",
       "y = \\a\x1F\\b\n  + c ;\n",
       "y = \\a \\b\n  + d ;\n",
       {},
       {op('c', 1, 2, 1, 2)}},
      {"different line counts in one pair",
       "s = a +\n  b ;\n",
       "s = a +\n\n  b +\n  c ;\n",
       {},
       {op('c', 2, 1, 2, 3)}},
      // Comment lines have no key: with one added, the line counts are
      // equal again, and by offset y would meet the comment line.
      {"a line deleted and a comment line added in one pair",
       "p\nx\ny\n// c\nz ;\n",
       "p\ny\n// c\n// more\nz ;\n",
       {},
       {op('d', 2, 1, 2, 0), op('a', 5, 0, 4, 1)}},
      // Cut by content, an edit can leave the two sides of a run with
      // different numbers of units: the run narrows as a whole.
      {"two units against one, whole",
       "x ;\ny\nz ;\n",
       "x\ny\nz ;\n",
       {},
       {op('c', 1, 3, 1, 3)}},
      {"two units against one, narrowed",
       "x ;\ny\nz ;\n",
       "x\ny\nz ;\n",
       {.contentCuts = true},
       {op('c', 1, 1, 1, 1)}},
      // Line 3 of the first file lies between two units of the run: no
      // change takes it in.
      {"lines between units are never listed",
       "p\nq ;\n// note\nr ;\n",
       "p\nQ ;\nR ;\n",
       {.contentCuts = true},
       {op('c', 2, 1, 2, 1), op('c', 4, 1, 3, 1)}},
      // Lines added after a matched line, on both sides of a gap: each
      // goes after that line.
      {"additions after a match across a gap",
       "a = 1\n+ k ;\n",
       "a = 2\n+ k ;\n\nn ;\n\no ;\n",
       {.contentCuts = true},
       {op('c', 1, 1, 1, 1), op('a', 3, 0, 4, 1), op('a', 3, 0, 6, 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<File> a = fileOf(c.a);
    const std::unique_ptr<File> b = fileOf(c.b);
    std::vector<Unit> ua = unitsOf(*a, c.opt);
    const std::vector<Unit> ub = unitsOf(*b, c.opt);
    if (c.editA != nullptr) {
      c.editA(ua);
    }
    EXPECT_EQ(show(compareUnits(*a, ua, *b, ub, false, c.opt)), show(c.want));
  }
}

TEST(Refine, TableBudget) {
  // One-line unit "k" against a unit of n lines, "k" on the first and "z" on
  // the last: refined, only lines 2 to n are new; unrefined, all change.
  // With one line on the first side the table holds 2 (n + 1) counts.
  const int64_t fits = refineTableBudget / 2 - 1;
  struct Case {
    std::string name;
    int64_t n;
    ops want;
  };
  const Case cases[] = {
      {"table within budget", fits, {op('a', 2, 0, 2, fits - 1)}},
      {"table over budget", fits + 1, {op('c', 1, 1, 1, fits + 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<File> a = fileOf("k\n");
    const std::unique_ptr<File> b =
        fileOf("k\n" + std::string(c.n - 2, '\n') + "z\n");
    EXPECT_EQ(
        show(compareUnits(*a, unitsOf(*a, {}), *b, unitsOf(*b, {}), false, {})),
        show(c.want));
  }
}

TEST(Refine, RunSizes) {
  // Between equal first and last units, na and nb changed two-line units,
  // each differing on its second line; only runs of 1 to 200 units on both
  // sides are refined.
  struct Case {
    int64_t na;
    int64_t nb;
    bool refined;
  };
  const Case cases[] = {
      {1, 1, true}, {200, 200, true}, {201, 201, false}, {2, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.na << " vs " << c.nb);
    std::string sa = "module m ;\n";
    std::string sb = "module m ;\n";
    ops refined;
    for (int64_t k = 0; k < c.na; ++k) {
      sa += 'u' + std::to_string(k) + " =\na ;\n";
      refined.push_back(op('c', 3 + 2 * k, 1, 3 + 2 * k, 1));
    }
    for (int64_t k = 0; k < c.nb; ++k) {
      sb += 'u' + std::to_string(k) + " =\nb ;\n";
    }
    const std::unique_ptr<File> a = fileOf(sa + "endmodule\n");
    const std::unique_ptr<File> b = fileOf(sb + "endmodule\n");
    const ops whole = {op('c', 2, 2 * c.na, 2, 2 * c.nb)};
    EXPECT_EQ(
        show(compareUnits(*a, unitsOf(*a, {}), *b, unitsOf(*b, {}), false, {})),
        show(c.refined ? refined : whole));
  }
}

// Applying a pair's ops to the first unit's line keys gives the second
// unit's, every op at the position it names.
TEST(Refine, OpsRebuildSecondUnit) {
  const std::vector<std::string> texts = {"", "", "a", "b", "c d", "e ;"};
  std::mt19937 rng(777);
  std::uniform_int_distribution<int> pick(0, std::ssize(texts) - 1);
  std::uniform_int_distribution<int> count(1, 9);
  std::uniform_int_distribution<int> start(1, 50);
  for (int round = 0; round < 2000; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::string> la(count(rng));
    std::vector<std::string> lb(round % 2 == 0 ? la.size() : count(rng));
    for (std::string& l : la) {
      l = texts[pick(rng)];
    }
    for (std::string& l : lb) {
      l = texts[pick(rng)];
    }
    const LineKeys ka = keysOf(start(rng), la);
    const LineKeys kb = keysOf(start(rng), lb);
    const std::vector<std::string> fa = allKeys(ka);
    const std::vector<std::string> fb = allKeys(kb);
    const std::optional<ops> got = refinePair(ka, kb);
    if (!got) {
      EXPECT_EQ(fa, fb);
      continue;
    }
    std::vector<std::string> rebuilt;
    int64_t next = 0;  // next offset of a to copy
    for (const Op& o : *got) {
      SCOPED_TRACE(show(ops{o})[0]);
      ASSERT_EQ(o.kind, opKind(o.ac, o.bc));
      ASSERT_GE(o.a1 - ka.first, next);
      for (; next < o.a1 - ka.first; ++next) {
        rebuilt.push_back(fa[next]);
      }
      ASSERT_EQ(o.b1 - kb.first, std::ssize(rebuilt));
      for (int64_t k = 0; k < o.bc; ++k) {
        rebuilt.push_back(fb[o.b1 - kb.first + k]);
      }
      next = o.a1 - ka.first + o.ac;
      ASSERT_LE(next, std::ssize(fa));
    }
    for (; next < std::ssize(fa); ++next) {
      rebuilt.push_back(fa[next]);
    }
    EXPECT_EQ(rebuilt, fb);
    EXPECT_NE(fa, fb);
  }
}

}  // namespace
}  // namespace skein
