#include "refine.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace skein {

namespace {

using ops = std::vector<Op>;

// Ops as text, so a failure shows them and no test file has to define
// operators on them.
std::vector<std::string> show(const ops& v) {
  std::vector<std::string> out;
  for (const Op& o : v) {
    out.push_back(std::string(1, o.Kind) + "{" + std::to_string(o.A1) + "," +
                  std::to_string(o.AC) + "," + std::to_string(o.B1) + "," +
                  std::to_string(o.BC) + "}");
  }
  return out;
}
std::optional<std::vector<std::string>> show(const std::optional<ops>& v) {
  if (!v) {
    return std::nullopt;
  }
  return show(*v);
}

struct tk {
  std::string text;
  int64_t line = 0;
};

// Appends to f a unit over lines [start, end] holding `toks`; the texts live
// in f.Rewritten, which never moves what it holds.
void addUnit(File& f, int64_t start, int64_t end, const std::vector<tk>& toks) {
  Unit u{.key = fnvBasis,
         .StartLine = start,
         .EndLine = end,
         .Tokens = std::ssize(toks),
         .TokStart = std::ssize(f.Tokens)};
  for (const tk& t : toks) {
    f.Rewritten.push_back(t.text);
    f.Tokens.push_back({.text = f.Rewritten.back(), .line = t.line});
    u.key = fnvText(u.key, t.text);
  }
  u.TokEnd = std::ssize(f.Tokens);
  f.Units.push_back(u);
}

// A unit from `start` on whose k-th line holds the space-separated tokens
// of lines[k]; "" is a line without tokens.
void addLines(File& f, int64_t start, const std::vector<std::string>& lines) {
  std::vector<tk> toks;
  for (int64_t k = 0; k < std::ssize(lines); ++k) {
    std::istringstream in(lines[k]);
    for (std::string t; in >> t;) {
      toks.push_back({t, start + k});
    }
  }
  addUnit(f, start, start + std::ssize(lines) - 1, toks);
}

TEST(Refine, UnitLineKeys) {
  File f;
  for (const tk& t : std::vector<tk>{{"a", 10},
                                     {"b", 10},
                                     {"c", 12},
                                     {";", 12},
                                     {"z", 13},
                                     {"a", 11},
                                     {"b", 10},
                                     {"c", 11}}) {
    f.Rewritten.push_back(t.text);
    f.Tokens.push_back({.text = f.Rewritten.back(), .line = t.line});
  }
  struct Case {
    std::string name;
    Unit u;
    std::vector<std::string> keys;
    std::vector<int64_t> lines;
  };
  const Case cases[] = {
      {"empty middle line",
       {.StartLine = 10, .EndLine = 12, .TokStart = 0, .TokEnd = 4},
       {"a\037b", "", "c\037;"},  // joined by 0x1F
       {10, 11, 12}},
      {"tokens outside the lines take no part",
       {.StartLine = 11, .EndLine = 12, .TokStart = 0, .TokEnd = 5},
       {"", "c\x1F;"},
       {11, 12}},
      {"end line below start, token range past the end",
       {.StartLine = 12, .EndLine = 3, .TokStart = 2, .TokEnd = 99},
       {"c\x1F;"},
       {12}},
      {"text unit", {.StartLine = 4, .EndLine = 4}, {""}, {4}},
      {"tokens out of line order",
       {.StartLine = 10, .EndLine = 11, .TokStart = 5, .TokEnd = 8},
       {"b", "a\037c"},
       {10, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const lineKeys got = unitLineKeys(f, c.u);
    EXPECT_EQ(got.keys, c.keys);
    EXPECT_EQ(got.lines, c.lines);
  }
}

TEST(Refine, LineBlocks) {
  struct Case {
    std::vector<int64_t> lines;
    std::vector<std::pair<int64_t, int64_t>> want;
  };
  const Case cases[] = {
      {{}, {}},
      {{7}, {{7, 7}}},
      {{2, 1}, {{1, 2}}},
      {{5, 3, 4, 4, 9, 10, 12}, {{3, 5}, {9, 10}, {12, 12}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.lines));
    std::vector<std::pair<int64_t, int64_t>> got;
    for (const lineBlock& b : lineBlocks(c.lines)) {
      got.emplace_back(b.first, b.last);
    }
    EXPECT_EQ(got, c.want);
  }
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
       ops{{'c', 11, 1, 21, 1}}},
      {"two separate lines",
       1,
       {"a", "b", "c", "d", "e"},
       1,
       {"a", "B", "c", "D", "e"},
       ops{{'c', 2, 1, 2, 1}, {'c', 4, 1, 4, 1}}},
      {"adjacent lines form one change",
       5,
       {"a", "b", "c", "d"},
       7,
       {"a", "B", "C", "d"},
       ops{{'c', 6, 2, 8, 2}}},
      {"last line", 1, {"a", "b"}, 1, {"a", "c"}, ops{{'c', 2, 1, 2, 1}}},
      {"blank line equals blank line",
       1,
       {"k x", "", "y ;"},
       1,
       {"k x", "", "z ;"},
       ops{{'c', 3, 1, 3, 1}}},
      {"blank line against tokens",
       1,
       {"a", "", "c"},
       1,
       {"a", "b", "c"},
       ops{{'c', 2, 1, 2, 1}}},
      {"token boundaries count", 3, {"a b"}, 3, {"ab"}, ops{{'c', 3, 1, 3, 1}}},
      {"same line keys", 1, {"a b", "c"}, 4, {"a b", "c"}, std::nullopt},
      {"plain text lines", 2, {""}, 2, {""}, std::nullopt},
      {"deleted line",
       10,
       {"K1", "K2", "K3"},
       20,
       {"K1", "K3"},
       ops{{'d', 11, 1, 21, 0}}},
      {"added line",
       10,
       {"K1", "K3"},
       20,
       {"K1", "K2", "K3"},
       ops{{'a', 11, 0, 21, 1}}},
      {"before the first match",
       10,
       {"X", "K"},
       20,
       {"K", "W", "V"},
       ops{{'d', 10, 1, 20, 0}, {'a', 12, 0, 21, 2}}},
      {"tie goes to the first file",
       1,
       {"X", "Y"},
       1,
       {"Y", "X", "Z"},
       ops{{'d', 1, 1, 1, 0}, {'a', 3, 0, 2, 2}}},
      {"unmatched tails",
       1,
       {"K", "A", "B"},
       1,
       {"K", "C"},
       ops{{'c', 2, 2, 2, 1}}},
      {"blank line matches blank line",
       1,
       {"a", "", "", "b"},
       1,
       {"a", "", "c"},
       ops{{'c', 3, 2, 3, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    File a;
    File b;
    addLines(a, c.startA, c.a);
    addLines(b, c.startB, c.b);
    EXPECT_EQ(show(refineUnitPair(a, b, 0, 0)), show(c.want));
  }
}

TEST(Refine, Runs) {
  struct Case {
    std::string name;
    std::vector<std::pair<int64_t, std::vector<std::string>>> a;
    std::vector<std::pair<int64_t, std::vector<std::string>>> b;
    std::optional<ops> want;
  };
  const Case cases[] = {
      {"pairs in order",
       {{1, {"a", "b ;"}}, {3, {"c", "d ;"}}},
       {{1, {"A", "b ;"}}, {3, {"c", "D ;"}}},
       ops{{'c', 1, 1, 1, 1}, {'c', 4, 1, 4, 1}}},
      // Line 2 holds the end of one unit and the start of the next.
      {"a shared line counts for each unit",
       {{1, {"x", "y ;"}}, {2, {"p", "q ;"}}},
       {{1, {"x", "Y ;"}}, {2, {"P", "q ;"}}},
       ops{{'c', 2, 1, 2, 1}, {'c', 2, 1, 2, 1}}},
      {"one pair without a differing line fails the run",
       {{1, {"a"}}, {2, {"b", "c"}}},
       {{1, {"A"}}, {2, {"b", "c"}}},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    File a;
    File b;
    for (const auto& [start, lines] : c.a) {
      addLines(a, start, lines);
    }
    for (const auto& [start, lines] : c.b) {
      addLines(b, start, lines);
    }
    const int64_t n = std::ssize(a.Units);
    EXPECT_EQ(show(refineRun(a, b, 0, n, 0, n)), show(c.want));
  }
}

// A statement may be spread over any number of blank or comment lines; the
// cost must follow its tokens. Tokens outside a unit's lines take no part.
TEST(Refine, GivenSpans) {
  constexpr int64_t far = 1'000'000'000;
  struct Case {
    std::string name;
    int64_t startA;
    int64_t endA;
    std::vector<tk> a;
    int64_t startB;
    int64_t endB;
    std::vector<tk> b;
    std::optional<ops> want;
  };
  const Case cases[] = {
      {"same line count, change on the last line",
       1,
       far,
       {{"k", 1}, {"x", far}},
       5,
       far + 4,
       {{"k", 5}, {"y", far + 4}},
       ops{{'c', far, 1, far + 4, 1}}},
      {"same line count, change on the first line",
       1,
       far,
       {{"k", 1}, {"x", far}},
       1,
       far,
       {{"j", 1}, {"x", far}},
       ops{{'c', 1, 1, 1, 1}}},
      {"different line counts over the table budget",
       1,
       far,
       {{"k", 1}, {"x", far}},
       1,
       far + 1,
       {{"k", 1}, {"y", far + 1}},
       std::nullopt},
      {"different line counts, one up to the largest line number",
       1,
       std::numeric_limits<int64_t>::max(),
       {{"k", 1}},
       1,
       5,
       {{"k", 1}, {"y", 5}},
       std::nullopt},
      {"differences outside the lines",
       2,
       3,
       {{"p", 1}, {"k", 2}, {"q", 4}},
       2,
       3,
       {{"P", 1}, {"k", 2}, {"Q", 4}},
       std::nullopt},
      {"differences outside the lines, other line counts",
       2,
       3,
       {{"p", 1}, {"k", 2}, {"q", 4}},
       2,
       4,
       {{"P", 1}, {"k", 2}, {"Q", 5}},
       ops{{'a', 4, 0, 4, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    File a;
    File b;
    addUnit(a, c.startA, c.endA, c.a);
    addUnit(b, c.startB, c.endB, c.b);
    EXPECT_EQ(show(refineUnitPair(a, b, 0, 0)), show(c.want));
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
      {"table within budget", fits, {{'a', 2, 0, 2, fits - 1}}},
      {"table over budget", fits + 1, {{'c', 1, 1, 1, fits + 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    File a;
    File b;
    addUnit(a, 1, 1, {{"k", 1}});
    addUnit(b, 1, c.n, {{"k", 1}, {"z", c.n}});
    EXPECT_EQ(show(diffFiles(a, b)), show(c.want));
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
    File a;
    File b;
    addLines(a, 1, {"module m ;"});
    addLines(b, 1, {"module m ;"});
    ops refined;
    for (int64_t k = 0; k < c.na; ++k) {
      addLines(a, 2 + 2 * k, {"u" + std::to_string(k) + " =", "a ;"});
      refined.push_back({'c', 3 + 2 * k, 1, 3 + 2 * k, 1});
    }
    for (int64_t k = 0; k < c.nb; ++k) {
      addLines(b, 2 + 2 * k, {"u" + std::to_string(k) + " =", "b ;"});
    }
    addLines(a, 2 + 2 * c.na, {"endmodule"});
    addLines(b, 2 + 2 * c.nb, {"endmodule"});
    const ops whole = {{'c', 2, 2 * c.na, 2, 2 * c.nb}};
    EXPECT_EQ(show(diffFiles(a, b)), show(c.refined ? refined : whole));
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
    File a;
    File b;
    addLines(a, start(rng), la);
    addLines(b, start(rng), lb);
    const lineKeys ka = unitLineKeys(a, a.Units[0]);
    const lineKeys kb = unitLineKeys(b, b.Units[0]);
    const std::optional<ops> got = refineUnitPair(a, b, 0, 0);
    if (!got) {
      EXPECT_EQ(ka.keys, kb.keys);
      continue;
    }
    const int64_t firstA = ka.lines[0];
    const int64_t firstB = kb.lines[0];
    std::vector<std::string> rebuilt;
    int64_t next = 0;  // next offset of a to copy
    for (const Op& o : *got) {
      SCOPED_TRACE(show(ops{o})[0]);
      ASSERT_EQ(o.Kind, opKind(o.AC, o.BC));
      ASSERT_GE(o.A1 - firstA, next);
      for (; next < o.A1 - firstA; ++next) {
        rebuilt.push_back(ka.keys[next]);
      }
      ASSERT_EQ(o.B1 - firstB, std::ssize(rebuilt));
      for (int64_t k = 0; k < o.BC; ++k) {
        rebuilt.push_back(kb.keys[o.B1 - firstB + k]);
      }
      next = o.A1 - firstA + o.AC;
      ASSERT_LE(next, std::ssize(ka.keys));
    }
    for (; next < std::ssize(ka.keys); ++next) {
      rebuilt.push_back(ka.keys[next]);
    }
    EXPECT_EQ(rebuilt, kb.keys);
    EXPECT_NE(ka.keys, kb.keys);
  }
}

}  // namespace
}  // namespace skein
