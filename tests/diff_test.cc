#include "diff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compare.h"
#include "file.h"
#include "lexer.h"
#include "records.h"
#include "refine.h"
#include "text.h"
#include "verilog.h"

namespace skein {

namespace {

Edit edit(char kind, int64_t a1, int64_t a2, int64_t b1, int64_t b2) {
  return Edit{.kind = static_cast<EditKind>(kind),
              .a1 = a1,
              .a2 = a2,
              .b1 = b1,
              .b2 = b2};
}

// One unit per letter, keyed by the letter.
std::vector<Unit> seq(std::string_view keys) {
  std::vector<Unit> out;
  for (char c : keys) {
    out.push_back({.key = static_cast<uint64_t>(c)});
  }
  return out;
}

std::vector<Unit> repeat(int64_t n, uint64_t key) {
  return std::vector<Unit>(n, Unit{.key = key});
}

void append(std::vector<Unit>& to, const std::vector<Unit>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// The given lines, each ended by a line feed, as a loaded file.
std::unique_ptr<File> textFile(const std::vector<std::string>& lines) {
  std::string src;
  for (const std::string& l : lines) {
    src += l;
    src += '\n';
  }
  return fileOf(std::move(src));
}

// Checks what every script must be: both sides covered in order without gap
// or overlap, only equal keys paired, and each stretch of equal pairs one
// step (so no Equal step follows another).
void expectValidScript(const std::vector<Edit>& es, std::span<const Unit> a,
                       std::span<const Unit> b) {
  int64_t i = 0;
  int64_t j = 0;
  bool afterEqual = false;
  for (const Edit& e : es) {
    SCOPED_TRACE(show(e));
    ASSERT_EQ(e.a1, i);
    ASSERT_EQ(e.b1, j);
    switch (e.kind) {
      case EditKind::Equal:
        ASSERT_FALSE(afterEqual);
        ASSERT_GE(e.a2 - e.a1, 1);
        ASSERT_EQ(e.b2 - e.b1, e.a2 - e.a1);
        for (int64_t k = 0; k < e.a2 - e.a1; ++k) {
          ASSERT_EQ(a[i + k].key, b[j + k].key) << k;
        }
        break;
      case EditKind::Add:
        ASSERT_EQ(e.a2, e.a1);
        ASSERT_GT(e.b2, e.b1);
        break;
      case EditKind::Delete:
        ASSERT_GT(e.a2, e.a1);
        ASSERT_EQ(e.b2, e.b1);
        break;
      case EditKind::Change:
        ASSERT_GT(e.a2, e.a1);
        ASSERT_GT(e.b2, e.b1);
        ASSERT_TRUE(e.a2 - e.a1 > 400 || e.b2 - e.b1 > 400);
        break;
      default:
        FAIL() << "kind " << static_cast<int>(e.kind);
    }
    afterEqual = e.kind == EditKind::Equal;
    i = e.a2;
    j = e.b2;
  }
  EXPECT_EQ(i, std::ssize(a));
  EXPECT_EQ(j, std::ssize(b));
}

TEST(Diff, UnitScripts) {
  struct Case {
    std::string_view a;
    std::string_view b;
    std::vector<Edit> want;
  };
  const Case cases[] = {
      {"", "", {}},
      {"", "abc", {edit('a', 0, 0, 0, 3)}},
      {"abc", "", {edit('d', 0, 3, 0, 0)}},
      // Equal pairs form one step.
      {"ab", "ab", {edit('e', 0, 2, 0, 2)}},
      // A one-sided middle after trimming is one edit over the whole range.
      {"ab",
       "axyb",
       {edit('e', 0, 1, 0, 1), edit('a', 1, 1, 1, 3), edit('e', 1, 2, 3, 4)}},
      {"PXS",
       "PYS",
       {edit('e', 0, 1, 0, 1), edit('d', 1, 2, 1, 1), edit('a', 2, 2, 1, 2),
        edit('e', 2, 3, 2, 3)}},
      // The tie at the first step goes to the delete.
      {"XY",
       "YX",
       {edit('d', 0, 1, 0, 0), edit('e', 1, 2, 0, 1), edit('a', 2, 2, 1, 2)}},
      // Equal pairs the table walk meets in a row form one step too.
      {"XabY",
       "ZabW",
       {edit('d', 0, 1, 0, 0), edit('a', 1, 1, 0, 1), edit('e', 1, 3, 1, 3),
        edit('d', 3, 4, 3, 3), edit('a', 4, 4, 3, 4)}},
      // Table tails: leftover deletes sit at b1, leftover adds at a1.
      {"xaby",
       "ab",
       {edit('d', 0, 1, 0, 0), edit('e', 1, 3, 0, 2), edit('d', 3, 4, 2, 2)}},
      // The common suffix is paired before the table, which alone would
      // pair the A with the first A.
      {"XA",
       "AYA",
       {edit('d', 0, 1, 0, 0), edit('a', 1, 1, 0, 1), edit('a', 1, 1, 1, 2),
        edit('e', 1, 2, 2, 3)}},
      {"xa",
       "ayz",
       {edit('d', 0, 1, 0, 0), edit('e', 1, 2, 0, 1), edit('a', 2, 2, 1, 2),
        edit('a', 2, 2, 2, 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + std::string(c.b));
    const std::vector<Unit> a = seq(c.a);
    const std::vector<Unit> b = seq(c.b);
    const std::vector<Edit> got = alignUnits(a, b);
    expectValidScript(got, a, b);
    EXPECT_EQ(show(got), show(c.want));
  }
}

// Middles over 400 units a side are split at the longest chain of keys that
// occur exactly once on each side of the range being split: the letters
// stand ahead of 401 units that differ on each side, so the whole of both
// sequences takes that path, and the Equal steps show which pairs anchored.
TEST(Diff, PatienceAnchors) {
  struct Case {
    std::string name;
    std::string_view a;
    std::string_view b;
    std::vector<Edit> equal;
  };
  const Case cases[] = {
      // B D E of the candidates A..E at second-side places 3 1 4 2 5.
      {"longest increasing chain",
       "<ABCDE",
       ">#BDACE",
       {edit('e', 2, 3, 2, 3), edit('e', 4, 5, 3, 4), edit('e', 5, 6, 6, 7)}},
      // A and B each end a longest chain; the later one in the first
      // sequence anchors.
      {"of equal chains, the one ending latest",
       "<AB",
       ">BA",
       {edit('e', 2, 3, 1, 2)}},
      // The K of the common prefix lies outside the split range.
      {"a copy outside the range does not count",
       "K<K",
       "K>K",
       {edit('e', 0, 1, 0, 1), edit('e', 2, 3, 2, 3)}},
      // b occurs twice on the second side, so only c is unique on both.
      {"unique on both sides", "<abc", ">cbb", {edit('e', 3, 4, 1, 2)}},
      {"nothing unique", "<aab", ">abb", {}},
      {"nothing shared", "<xy", ">zw", {}},
      {"every key an anchor", "<abcd", ">abcd", {edit('e', 1, 5, 1, 5)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Unit> a = seq(c.a);
    std::vector<Unit> b = seq(c.b);
    append(a, repeat(401, 1));
    append(b, repeat(401, 2));
    const std::vector<Edit> got = alignUnits(a, b);
    expectValidScript(got, a, b);
    std::vector<Edit> equal;
    std::copy_if(got.begin(), got.end(), std::back_inserter(equal),
                 [](const Edit& e) { return e.kind == EditKind::Equal; });
    EXPECT_EQ(show(equal), show(c.equal));
    if (c.equal.empty()) {
      EXPECT_EQ(show(got), show(std::vector<Edit>{
                               edit('c', 0, std::ssize(a), 0, std::ssize(b))}));
    }
  }
}

TEST(Diff, TableLimit) {
  // Middles of distinct repeated keys: the table gives one edit per unit,
  // the patience path finds no unique key and leaves one Change.
  struct Case {
    int64_t same;  // equal units before and after the middle
    int64_t na;
    int64_t nb;
    bool table;
  };
  const Case cases[] = {
      {0, 400, 400, true}, {0, 400, 1, true},    {0, 401, 1, false},
      {0, 1, 401, false},  {0, 401, 401, false}, {3, 400, 400, true},
      {3, 401, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.same << " " << c.na << " vs " << c.nb);
    std::vector<Unit> a = repeat(c.same, 1);
    std::vector<Unit> b = repeat(c.same, 1);
    append(a, repeat(c.na, 2));
    append(b, repeat(c.nb, 3));
    append(a, repeat(c.same, 4));
    append(b, repeat(c.same, 4));
    const std::vector<Edit> es = alignUnits(a, b);
    expectValidScript(es, a, b);
    const int64_t equalSteps = c.same > 0 ? 2 : 0;  // prefix and suffix
    if (c.table) {
      EXPECT_EQ(std::ssize(es), equalSteps + c.na + c.nb);
    } else {
      ASSERT_EQ(std::ssize(es), equalSteps + 1);
      EXPECT_EQ(show(es[equalSteps / 2]),
                show(edit('c', c.same, c.same + c.na, c.same, c.same + c.nb)));
    }
  }
}

// Nests `levels` patience splits: at level d the only key unique on both
// sides is anchor d; anchor d + 1 also stands beside it in a, so it becomes
// unique only once the split has cut that copy off. Innermost sits anchor
// `levels` ahead of 401 units that differ on each side.
void nested(int levels, std::vector<Unit>& a, std::vector<Unit>& b) {
  constexpr uint64_t anchorKey = 1000;
  constexpr uint64_t onlyA = 2000;
  constexpr uint64_t onlyB = 3000;
  for (int d = 0; d < levels; ++d) {
    a.push_back({.key = onlyA + d});
    a.push_back({.key = anchorKey + d + 1});
    a.push_back({.key = anchorKey + d});
    b.push_back({.key = onlyB + d});
    b.push_back({.key = anchorKey + d});
  }
  a.push_back({.key = onlyA + levels});
  a.push_back({.key = anchorKey + levels});
  append(a, repeat(401, 1));
  b.push_back({.key = onlyB + levels});
  b.push_back({.key = anchorKey + levels});
  append(b, repeat(401, 2));
}

TEST(Diff, PatienceDepthLimit) {
  struct Case {
    int levels;
    bool innermostSplit;
  };
  const Case cases[] = {{63, true}, {64, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.levels);
    std::vector<Unit> a;
    std::vector<Unit> b;
    nested(c.levels, a, b);
    const std::vector<Edit> es = alignUnits(a, b);
    expectValidScript(es, a, b);
    int64_t equal = 0;  // equal pairs
    for (const Edit& e : es) {
      equal += e.kind == EditKind::Equal ? e.a2 - e.a1 : 0;
    }
    const int64_t ai = 3 * c.levels;  // first unit of the innermost level
    const int64_t bi = 2 * c.levels;
    if (c.innermostSplit) {
      EXPECT_EQ(equal, c.levels + 1);
      EXPECT_EQ(show(es.back()),
                show(edit('c', ai + 2, ai + 403, bi + 2, bi + 403)));
    } else {
      // At depth 64 the innermost middle stays whole, anchor and all.
      EXPECT_EQ(equal, c.levels);
      EXPECT_EQ(show(es.back()), show(edit('c', ai, ai + 403, bi, bi + 403)));
    }
  }
}

// Line numbers 1-based, units 0-based: lines 2-3, 3 (shares line 3), 6-5
// (endLine below startLine).
TEST(Diff, LineRanges) {
  const std::vector<Unit> units = {{.startLine = 2, .endLine = 3},
                                   {.startLine = 3, .endLine = 3},
                                   {.startLine = 6, .endLine = 5}};
  struct Case {
    int64_t i1;
    int64_t i2;
    LineSpan want;
  };
  const Case cases[] = {
      {0, 1, {2, 2}}, {0, 2, {2, 2}}, {1, 3, {3, 3}}, {2, 3, {6, 1}},
      {0, 0, {1, 0}}, {1, 1, {4, 0}}, {3, 3, {6, 0}}, {4, 4, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.i1 << "," << c.i2);
    const LineSpan got = lineRange(units, c.i1, c.i2);
    EXPECT_EQ(got.first, c.want.first);
    EXPECT_EQ(got.count, c.want.count);
  }
}

TEST(Diff, ChangedRuns) {
  struct Case {
    std::string name;
    std::vector<Edit> script;
    std::vector<std::string> want;  // the range pairs, without kinds
  };
  const Case cases[] = {
      {"empty", {}, {}},
      {"equal only", {edit('e', 0, 3, 0, 3)}, {}},
      {"one step", {edit('d', 0, 2, 0, 0)}, {"0,2 0,0"}},
      {"steps in a row join",
       {edit('e', 0, 1, 0, 1), edit('d', 1, 2, 1, 1), edit('a', 2, 2, 1, 3),
        edit('e', 2, 3, 3, 4)},
       {"1,2 1,3"}},
      {"table tail adds",
       {edit('d', 0, 1, 0, 0), edit('e', 1, 2, 0, 1), edit('a', 2, 2, 1, 2),
        edit('a', 2, 2, 2, 3)},
       {"0,1 0,0", "2,2 1,3"}},
      {"a change beside a delete",
       {edit('c', 0, 500, 0, 420), edit('d', 500, 501, 420, 420),
        edit('e', 501, 502, 420, 421)},
       {"0,501 0,420"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> got;
    for (const Edit& r : changedRuns(c.script)) {
      got.push_back(std::to_string(r.a1) + "," + std::to_string(r.a2) + " " +
                    std::to_string(r.b1) + "," + std::to_string(r.b2));
    }
    EXPECT_EQ(got, c.want);
  }
}

// A rejected pair leaves its Equal step as Delete + Add of that pair alone,
// with the pairs around it still equal; nothing else changes.
TEST(Diff, ConfirmEqual) {
  struct Case {
    std::string name;
    std::vector<Edit> script;
    std::vector<std::pair<int64_t, int64_t>> rejected;
    std::vector<Edit> want;
  };
  const Case cases[] = {
      {"all confirmed",
       {edit('e', 0, 2, 0, 2), edit('a', 2, 2, 2, 3), edit('e', 2, 4, 3, 5)},
       {},
       {edit('e', 0, 2, 0, 2), edit('a', 2, 2, 2, 3), edit('e', 2, 4, 3, 5)}},
      {"the only pair",
       {edit('e', 0, 1, 0, 1)},
       {{0, 0}},
       {edit('d', 0, 1, 0, 0), edit('a', 1, 1, 0, 1)}},
      {"first, middle and last of a step",
       {edit('e', 0, 5, 0, 5)},
       {{0, 0}, {2, 2}, {4, 4}},
       {edit('d', 0, 1, 0, 0), edit('a', 1, 1, 0, 1), edit('e', 1, 2, 1, 2),
        edit('d', 2, 3, 2, 2), edit('a', 3, 3, 2, 3), edit('e', 3, 4, 3, 4),
        edit('d', 4, 5, 4, 4), edit('a', 5, 5, 4, 5)}},
      {"two in a row",
       {edit('e', 0, 3, 0, 3)},
       {{1, 1}, {2, 2}},
       {edit('e', 0, 1, 0, 1), edit('d', 1, 2, 1, 1), edit('a', 2, 2, 1, 2),
        edit('d', 2, 3, 2, 2), edit('a', 3, 3, 2, 3)}},
      {"offset sides between other steps",
       {edit('d', 0, 2, 0, 0), edit('e', 2, 5, 0, 3), edit('c', 5, 9, 3, 4),
        edit('e', 9, 10, 4, 5)},
       {{3, 1}, {9, 4}},
       {edit('d', 0, 2, 0, 0), edit('e', 2, 3, 0, 1), edit('d', 3, 4, 1, 1),
        edit('a', 4, 4, 1, 2), edit('e', 4, 5, 2, 3), edit('c', 5, 9, 3, 4),
        edit('d', 9, 10, 4, 4), edit('a', 10, 10, 4, 5)}},
      {"empty", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<int64_t, int64_t>> asked;
    const std::vector<Edit> got =
        confirmEqual(c.script, [&](int64_t i, int64_t j) {
          asked.push_back({i, j});
          return std::find(c.rejected.begin(), c.rejected.end(),
                           std::pair{i, j}) == c.rejected.end();
        });
    EXPECT_EQ(show(got), show(c.want));
    // Every equal pair is asked about once, in order.
    std::vector<std::pair<int64_t, int64_t>> pairs;
    for (const Edit& e : c.script) {
      for (int64_t k = 0; e.kind == EditKind::Equal && k < e.a2 - e.a1; ++k) {
        pairs.push_back({e.a1 + k, e.b1 + k});
      }
    }
    EXPECT_EQ(asked, pairs);
  }
}

// Stretches that sameRun settles are not asked of `same` again; one it
// cannot settle is asked pair by pair, and the script comes out as without
// it. The stretches follow each Equal step from its start.
TEST(Diff, ConfirmEqualByStretches) {
  const std::vector<Edit> script = {edit('e', 0, 600, 10, 610),
                                    edit('d', 600, 601, 610, 610),
                                    edit('e', 601, 700, 610, 709)};
  const std::pair<int64_t, int64_t> rejected{300, 310};
  const auto same = [&](int64_t i, int64_t j) {
    return std::pair{i, j} != rejected;
  };
  std::vector<std::array<int64_t, 3>> runs;
  std::vector<std::pair<int64_t, int64_t>> asked;
  const std::vector<Edit> got = confirmEqual(
      script,
      [&](int64_t i, int64_t j) {
        asked.push_back({i, j});
        return same(i, j);
      },
      [&](int64_t i, int64_t j, int64_t n) {
        runs.push_back({i, j, n});
        return !(i <= rejected.first && rejected.first < i + n);
      });
  EXPECT_EQ(show(got), show(confirmEqual(script, same)));
  const std::vector<std::array<int64_t, 3>> wantRuns = {
      {0, 10, 256}, {256, 266, 256}, {512, 522, 88}, {601, 610, 99}};
  EXPECT_EQ(runs, wantRuns);
  ASSERT_EQ(std::ssize(asked), 256);
  EXPECT_EQ(asked.front(), (std::pair<int64_t, int64_t>{256, 266}));
  EXPECT_EQ(asked.back(), (std::pair<int64_t, int64_t>{511, 521}));
}

// Units without tokens over blank lines, so a pair tried for refinement
// compares empty line keys: equal line counts never refine.
struct Span {
  char key;
  uint32_t start;
  uint32_t end;
};

std::vector<Unit> unitsOver(const File& f, const std::vector<Span>& spans) {
  std::vector<Unit> out;
  for (const Span& s : spans) {
    out.push_back({.key = static_cast<uint64_t>(s.key),
                   .off = lineStart(f, s.start),
                   .startLine = s.start,
                   .endLine = s.end});
  }
  return out;
}

TEST(Diff, ChangeList) {
  struct Case {
    std::string_view name;
    std::vector<Span> a;
    std::vector<Span> b;
    std::vector<Op> want;
  };
  const Case cases[] = {
      {"same keys, other lines",
       {{'P', 1, 1}, {'X', 2, 4}},
       {{'P', 3, 3}, {'X', 9, 9}},
       {}},
      {"first file without units",
       {},
       {{'P', 3, 4}, {'X', 6, 8}},
       {op('a', 1, 0, 3, 6)}},
      {"second file without units", {{'P', 2, 2}}, {}, {op('d', 2, 1, 1, 0)}},
      {"insert above comment lines",
       {{'P', 5, 5}},
       {{'N', 1, 2}, {'P', 6, 6}},
       {op('a', 1, 0, 1, 2)}},
      {"insert after the last unit",
       {{'P', 1, 1}, {'X', 3, 7}},
       {{'P', 1, 1}, {'X', 3, 7}, {'N', 9, 9}},
       {op('a', 8, 0, 9, 1)}},
      {"delete between units",
       {{'P', 1, 1}, {'X', 2, 3}, {'S', 6, 6}},
       {{'P', 1, 1}, {'S', 4, 4}},
       {op('d', 2, 2, 2, 0)}},
      {"two deleted, one inserted",
       {{'P', 1, 1}, {'X', 2, 3}, {'Y', 5, 6}, {'S', 7, 7}},
       {{'P', 1, 1}, {'Z', 2, 2}, {'S', 3, 3}},
       {op('c', 2, 5, 2, 1)}},
      {"end line shared with an equal unit",
       {{'P', 1, 1}, {'X', 2, 3}, {'S', 3, 4}},
       {{'P', 1, 1}, {'Y', 2, 3}, {'S', 3, 4}},
       {op('c', 2, 2, 2, 2)}},
      {"plain text lines 2 and 3",
       {{'a', 1, 1}, {'b', 2, 2}, {'c', 3, 3}, {'d', 4, 4}},
       {{'a', 1, 1}, {'B', 2, 2}, {'C', 3, 3}, {'d', 4, 4}},
       {op('c', 2, 2, 2, 2)}},
      {"runs apart",
       {{'a', 1, 1}, {'b', 2, 2}, {'c', 3, 3}, {'d', 4, 4}},
       {{'B', 1, 1}, {'b', 2, 2}, {'c', 3, 3}},
       {op('c', 1, 1, 1, 1), op('d', 4, 1, 4, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<File> a = fileOf(std::string(10, '\n'));
    const std::unique_ptr<File> b = fileOf(std::string(10, '\n'));
    const std::vector<Unit> ua = unitsOver(*a, c.a);
    const std::vector<Unit> ub = unitsOver(*b, c.b);
    for (bool textMode : {false, true}) {
      SCOPED_TRACE(textMode ? "text mode" : "statement mode");
      EXPECT_EQ(show(compareUnits(*a, ua, *b, ub, textMode, {})), show(c.want));
    }
  }
}

// b from a by random deletes, inserts and replacements over an alphabet
// of `kinds` line texts; few kinds make many repeated lines.
void randomPair(std::mt19937& rng, int64_t n, int kinds,
                std::vector<std::string>& a, std::vector<std::string>& b) {
  std::uniform_int_distribution<int> text(0, kinds - 1);
  std::uniform_int_distribution<int> step(0, 99);
  for (int64_t k = 0; k < n; ++k) {
    a.push_back("line " + std::to_string(text(rng)));
  }
  for (const std::string& l : a) {
    const int s = step(rng);
    if (s < 3) {
      continue;
    }
    if (s < 6) {
      b.push_back("new " + std::to_string(text(rng)));
    }
    b.push_back(s < 9 ? "line " + std::to_string(text(rng)) : l);
  }
}

// Plain-text units: applying the ops to the first file's lines must give
// the second file's lines, with every op at the position it names.
TEST(Diff, OpsRebuildSecondFile) {
  struct Case {
    int64_t n;
    int kinds;
  };
  const Case cases[] = {{0, 3},          {1, 2},    {40, 3},
                        {300, 1000},     {2000, 5}, {3000, 1000000},
                        {20000, 1000000}};
  std::mt19937 rng(12345);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.n << " lines, " << c.kinds);
    std::vector<std::string> la;
    std::vector<std::string> lb;
    randomPair(rng, c.n, c.kinds, la, lb);
    const std::unique_ptr<File> a = textFile(la);
    const std::unique_ptr<File> b = textFile(lb);
    const std::vector<Unit> ua = lineUnits(*a);
    const std::vector<Unit> ub = lineUnits(*b);
    expectValidScript(alignUnits(ua, ub), ua, ub);
    const std::vector<Op> ops = compareUnits(*a, ua, *b, ub, true, {});
    EXPECT_EQ(ops.empty(), la == lb);
    std::vector<std::string> got;
    int64_t next = 1;  // next line of a to copy
    for (const Op& o : ops) {
      SCOPED_TRACE(show(o));
      ASSERT_EQ(o.kind, opKind(o.ac, o.bc));
      ASSERT_GE(o.a1, next);
      for (; next < o.a1; ++next) {
        got.push_back(la[next - 1]);
      }
      ASSERT_EQ(o.b1, std::ssize(got) + 1);
      for (int64_t k = 0; k < o.bc; ++k) {
        got.push_back(lb[o.b1 - 1 + k]);
      }
      next = o.a1 + o.ac;
      ASSERT_LE(next, std::ssize(la) + 1);
    }
    for (; next <= std::ssize(la); ++next) {
      got.push_back(la[next - 1]);
    }
    EXPECT_EQ(got, lb);
  }
}

// A change whose line also holds an equal statement takes that statement
// and its partner along where the two files do not hold it alike on that
// line; replacing the line would otherwise drop it or show it twice.
TEST(Diff, WidenOverShared) {
  struct Case {
    std::string name;
    std::string a, b;
    std::vector<Op> want;
  };
  const Case cases[] = {
      {"equal statement before, on the first file's line only",
       "wire a; wire b;\n",
       "wire a;\nwire c;\n",
       {op('c', 1, 1, 1, 2)}},
      {"equal statement before, on the second file's line only",
       "wire a;\nwire b;\n",
       "wire a; wire c;\n",
       {op('c', 1, 2, 1, 1)}},
      {"an insertion on an equal statement's line",
       "wire a;\n",
       "wire a; wire x;\n",
       {op('c', 1, 1, 1, 1)}},
      {"equal statement after, on the first file's line only",
       "wire b; wire z;\n",
       "wire c;\nwire z;\n",
       {op('c', 1, 1, 1, 2)}},
      {"a deletion on an equal statement's line",
       "wire x; wire z;\nwire q;\n",
       "wire z;\nwire q;\n",
       {op('c', 1, 1, 1, 1)}},
      {"the same bytes up to the change: nothing to widen",
       "wire a; wire b;\nwire q;\nwire r;\n",
       "wire a; wire c;\nwire q;\nwire r;\n",
       {op('c', 1, 1, 1, 1)}},
      {"a line apart: nothing to widen",
       "wire a;\nwire b;\n",
       "wire a;\nwire c;\n",
       {op('c', 2, 1, 2, 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<File> a = fileOf(c.a);
    const std::unique_ptr<File> b = fileOf(c.b);
    const std::vector<Unit> ua = scanFile(*a, {}, true, false).value.units;
    const std::vector<Unit> ub = scanFile(*b, {}, true, false).value.units;
    EXPECT_EQ(show(compareUnits(*a, ua, *b, ub, false, {})), show(c.want));
  }
  // Thousands of changes are widened in shares on every core: the cases
  // above over and over, a line between each two, must each widen as they
  // do alone.
  std::string a;
  std::string b;
  std::vector<Op> want;
  int64_t linesA = 0;
  int64_t linesB = 0;
  const auto lines = [](const std::string& t) {
    return static_cast<int64_t>(std::count(t.begin(), t.end(), '\n'));
  };
  for (int round = 0; round < 800; ++round) {
    for (const Case& c : cases) {
      const std::string between =
          "wire s" + std::to_string(want.size()) + ";\n";
      a += between + c.a;
      b += between + c.b;
      ++linesA;
      ++linesB;
      for (Op o : c.want) {
        o.a1 += linesA;
        o.b1 += linesB;
        want.push_back(o);
      }
      linesA += lines(c.a);
      linesB += lines(c.b);
    }
  }
  const std::unique_ptr<File> fa = fileOf(a);
  const std::unique_ptr<File> fb = fileOf(b);
  const std::vector<Unit> ua = scanFile(*fa, {}, true, false).value.units;
  const std::vector<Unit> ub = scanFile(*fb, {}, true, false).value.units;
  EXPECT_EQ(show(compareUnits(*fa, ua, *fb, ub, false, {})), show(want));
}

TEST(Diff, MergeShared) {
  struct Case {
    std::string name;
    std::vector<Op> ops;
    std::vector<Op> want;
  };
  const Case cases[] = {
      {"two statements on one line, both changed",
       {op('c', 2, 1, 2, 1), op('c', 2, 1, 2, 1)},
       {op('c', 2, 1, 2, 1)}},
      {"shared on the first side only",
       {op('c', 2, 1, 2, 1), op('c', 2, 1, 3, 1)},
       {op('c', 2, 1, 2, 2)}},
      {"the later one reaches further",
       {op('c', 5, 1, 5, 1), op('c', 5, 3, 5, 1)},
       {op('c', 5, 3, 5, 1)}},
      {"an insertion next to a shared line takes its position",
       {op('c', 4, 1, 4, 1), op('a', 5, 0, 4, 2)},
       {op('c', 4, 1, 4, 2)}},
      {"a deletion beside a change on the shared line",
       {op('d', 7, 1, 7, 0), op('c', 7, 2, 7, 1)},
       {op('c', 7, 2, 7, 1)}},
      {"adjacent without a shared line stay apart",
       {op('c', 2, 1, 2, 1), op('c', 3, 1, 3, 1)},
       {op('c', 2, 1, 2, 1), op('c', 3, 1, 3, 1)}},
      {"a chain of three",
       {op('c', 1, 1, 1, 1), op('c', 1, 2, 1, 1), op('c', 2, 1, 1, 2)},
       {op('c', 1, 2, 1, 2)}},
      {"a join that reaches back onto the change before",
       {op('c', 1, 1, 1, 1), op('a', 2, 0, 2, 1), op('d', 1, 1, 3, 0)},
       {op('c', 1, 1, 1, 2)}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(show(mergeShared(c.ops)), show(c.want));
  }
}

// The engine written as plainly as it reads: node maps, tables of rows,
// recursion, one step per unit, every token of a file lexed once and every
// line key of every unit, pending lists flushed at each match. Slow and
// obvious, so that comparing the real engine against it on many inputs
// catches a fault in any of the real one's shortcuts. `tally` records which
// paths ran, so the generators below can be shown to reach them.
struct Tally {
  int64_t patienceSplits = 0;
  int maxSplitDepth = -1;
  int64_t cutAtDepthLimit = 0;
  int64_t positionalPairs = 0;
  int64_t tablePairs = 0;
  int64_t alignedEqualPairs = 0;  // equal line counts, the alignment listed
  std::string flushKinds{};       // one letter per op made by a flush
  int64_t largestRefinedRun = 0;
  int64_t pairRunsTooLong = 0;
};

// alignUnits as its header states it, built without any of its code: the
// common prefix and suffix are paired first, a middle of at most 400 units
// a side goes to a full table of common-subsequence lengths, a larger one is
// split at its anchors (or left as one Change), each part aligned the same
// way from its own prefix and suffix on. So the reference cannot be one
// table over the whole input: a table over "XA" and "AYA" pairs the A with
// the first A, where the common suffix pairs it with the last, and a split
// at anchors pairs only keys that are unique on both sides of the range, so
// a larger middle may get fewer pairs than a table would find, by design.
//
// Where the header leaves a choice, alignUnits makes it as the rules below
// do, written as rules and not as its code:
// - a table middle takes, of the scripts with the most equal pairs, the one
//   that at the first place two scripts differ pairs rather than deletes
//   and deletes rather than adds ("ties go to the delete");
// - a split takes, of the longest chains of anchors (ascending on both
//   sides), the one whose last anchor comes latest in the first sequence,
//   then whose anchor before that does, and so on.
// An equal pair is its own 'e' step here; `stretches` joins them.
struct PlainAligner {
  std::span<const Unit> a;
  std::span<const Unit> b;
  std::vector<Edit>& out;
  Tally& seen;
};

void plainAlign(const PlainAligner& s, int64_t a0, int64_t a1, int64_t b0,
                int64_t b1, int depth);

// most[i][j]: the most equal pairs that a[a0 + i, a1) and b[b0 + j, b1) can
// give, row n and column m 0.
void plainTable(const PlainAligner& s, int64_t a0, int64_t a1, int64_t b0,
                int64_t b1) {
  const int64_t n = a1 - a0;
  const int64_t m = b1 - b0;
  auto equalKeys = [&](int64_t i, int64_t j) {
    return s.a[a0 + i].key == s.b[b0 + j].key;
  };
  std::vector<std::vector<int64_t>> most(n + 1, std::vector<int64_t>(m + 1));
  for (int64_t i = n - 1; i >= 0; --i) {
    for (int64_t j = m - 1; j >= 0; --j) {
      most[i][j] = std::max({most[i + 1][j], most[i][j + 1],
                             equalKeys(i, j) ? most[i + 1][j + 1] + 1 : 0});
    }
  }
  // The first of pair, delete, add that still reaches the most pairs.
  int64_t i = 0;
  int64_t j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && equalKeys(i, j) &&
        most[i + 1][j + 1] + 1 == most[i][j]) {
      s.out.push_back(edit('e', a0 + i, a0 + i + 1, b0 + j, b0 + j + 1));
      ++i;
      ++j;
    } else if (i < n && most[i + 1][j] == most[i][j]) {
      s.out.push_back(edit('d', a0 + i, a0 + i + 1, b0 + j, b0 + j));
      ++i;
    } else {
      s.out.push_back(edit('a', a0 + i, a0 + i, b0 + j, b0 + j + 1));
      ++j;
    }
  }
}

// The (i, j) whose key stands exactly once in a[a0, a1) and exactly once in
// b[b0, b1), ascending in i.
std::vector<std::pair<int64_t, int64_t>> plainUniquePairs(
    const PlainAligner& s, int64_t a0, int64_t a1, int64_t b0, int64_t b1) {
  std::map<uint64_t, std::vector<int64_t>> inA;
  std::map<uint64_t, std::vector<int64_t>> inB;
  for (int64_t i = a0; i < a1; ++i) {
    inA[s.a[i].key].push_back(i);
  }
  for (int64_t j = b0; j < b1; ++j) {
    inB[s.b[j].key].push_back(j);
  }
  std::vector<std::pair<int64_t, int64_t>> out;
  for (const auto& [key, is] : inA) {
    const auto js = inB.find(key);
    if (is.size() == 1 && js != inB.end() && js->second.size() == 1) {
      out.push_back({is[0], js->second[0]});
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The anchors a split takes from `pairs` (ascending in i), by the rule
// above: the longest chain ending at each pair, counted over every pair
// before it, then the chain read back from the end.
std::vector<std::pair<int64_t, int64_t>> plainChain(
    const std::vector<std::pair<int64_t, int64_t>>& pairs) {
  std::vector<int64_t> longest(pairs.size(), 1);
  int64_t want = 0;
  for (size_t k = 0; k < pairs.size(); ++k) {
    for (size_t d = 0; d < k; ++d) {
      if (pairs[d].second < pairs[k].second) {
        longest[k] = std::max(longest[k], longest[d] + 1);
      }
    }
    want = std::max(want, longest[k]);
  }
  std::vector<std::pair<int64_t, int64_t>> out;
  for (int64_t k = std::ssize(pairs) - 1; k >= 0 && want > 0; --k) {
    if (longest[k] == want &&
        (out.empty() || pairs[k].second < out.back().second)) {
      out.push_back(pairs[k]);
      --want;
    }
  }
  std::reverse(out.begin(), out.end());
  return out;
}

// What lies between the common prefix and suffix of a range.
void plainMiddle(const PlainAligner& s, int64_t a0, int64_t a1, int64_t b0,
                 int64_t b1, int depth) {
  if (a0 == a1 && b0 == b1) {
    return;
  }
  if (a0 == a1) {
    s.out.push_back(edit('a', a0, a0, b0, b1));
    return;
  }
  if (b0 == b1) {
    s.out.push_back(edit('d', a0, a1, b0, b0));
    return;
  }
  if (a1 - a0 <= 400 && b1 - b0 <= 400) {
    plainTable(s, a0, a1, b0, b1);
    return;
  }
  const std::vector<std::pair<int64_t, int64_t>> anchors =
      plainChain(plainUniquePairs(s, a0, a1, b0, b1));
  if (anchors.empty() || depth >= 64) {
    s.seen.cutAtDepthLimit += anchors.empty() ? 0 : 1;
    s.out.push_back(edit('c', a0, a1, b0, b1));
    return;
  }
  ++s.seen.patienceSplits;
  s.seen.maxSplitDepth = std::max(s.seen.maxSplitDepth, depth);
  int64_t i = a0;
  int64_t j = b0;
  for (const auto& [ai, bi] : anchors) {
    plainAlign(s, i, ai, j, bi, depth + 1);
    s.out.push_back(edit('e', ai, ai + 1, bi, bi + 1));
    i = ai + 1;
    j = bi + 1;
  }
  plainAlign(s, i, a1, j, b1, depth + 1);
}

// A range at `depth` splits nested around it (0 for the whole input).
void plainAlign(const PlainAligner& s, int64_t a0, int64_t a1, int64_t b0,
                int64_t b1, int depth) {
  int64_t pre = 0;
  while (a0 + pre < a1 && b0 + pre < b1 &&
         s.a[a0 + pre].key == s.b[b0 + pre].key) {
    ++pre;
  }
  int64_t suf = 0;
  while (a0 + pre + suf < a1 && b0 + pre + suf < b1 &&
         s.a[a1 - 1 - suf].key == s.b[b1 - 1 - suf].key) {
    ++suf;
  }
  for (int64_t k = 0; k < pre; ++k) {
    s.out.push_back(edit('e', a0 + k, a0 + k + 1, b0 + k, b0 + k + 1));
  }
  plainMiddle(s, a0 + pre, a1 - suf, b0 + pre, b1 - suf, depth);
  for (int64_t k = suf; k > 0; --k) {
    s.out.push_back(edit('e', a1 - k, a1 - k + 1, b1 - k, b1 - k + 1));
  }
}

std::vector<Edit> plainAlignUnits(std::span<const Unit> a,
                                  std::span<const Unit> b, Tally& seen) {
  std::vector<Edit> out;
  plainAlign(PlainAligner{a, b, out, seen}, 0, std::ssize(a), 0, std::ssize(b),
             0);
  return out;
}

// The reference's per-pair 'e' steps, each stretch of them as one step, so
// that both scripts state the same facts.
std::vector<Edit> stretches(const std::vector<Edit>& steps) {
  std::vector<Edit> out;
  for (const Edit& e : steps) {
    if (e.kind == EditKind::Equal && !out.empty() &&
        out.back().kind == EditKind::Equal && out.back().a2 == e.a1 &&
        out.back().b2 == e.b1) {
      out.back().a2 = e.a2;
      out.back().b2 = e.b2;
    } else {
      out.push_back(e);
    }
  }
  return out;
}

// The first place where two shown lists part, or "" when they are equal;
// keeps a failure on thousands of edits readable.
std::string firstDifference(const std::vector<std::string>& got,
                            const std::vector<std::string>& want) {
  for (size_t k = 0; k < got.size() || k < want.size(); ++k) {
    const std::string g = k < got.size() ? got[k] : "(end)";
    const std::string w = k < want.size() ? want[k] : "(end)";
    if (g != w) {
      return "at " + std::to_string(k) + ": " + g + ", plain " + w;
    }
  }
  return "";
}

std::vector<std::string> show(const std::optional<std::vector<Op>>& ops) {
  return ops ? show(*ops) : std::vector<std::string>{"(not refined)"};
}

uint64_t pick(std::mt19937_64& rng, uint64_t below) {
  return std::uniform_int_distribution<uint64_t>(0, below - 1)(rng);
}

// One unit per key.
std::vector<Unit> unitsWithKeys(const std::vector<uint64_t>& keys) {
  std::vector<Unit> out;
  for (uint64_t k : keys) {
    out.push_back({.key = k});
  }
  return out;
}

// Deletes, inserts and replaces about pct in 300 keys, new keys drawn
// below `kinds`, and now and then moves a stretch elsewhere or reverses a
// short one, which crosses the unique keys a patience split anchors on.
std::vector<uint64_t> mutateKeys(std::mt19937_64& rng,
                                 const std::vector<uint64_t>& a, int pct,
                                 uint64_t kinds) {
  std::vector<uint64_t> b;
  for (uint64_t k : a) {
    const int r = static_cast<int>(pick(rng, 300));
    if (r < pct) {
      continue;
    }
    if (r < 2 * pct) {
      b.push_back(pick(rng, kinds));
    }
    b.push_back(r < 3 * pct ? pick(rng, kinds) : k);
  }
  if (b.size() > 10 && pick(rng, 2) == 0) {
    const size_t from = pick(rng, b.size());
    const size_t len = 1 + pick(rng, std::min<size_t>(b.size() - from, 300));
    std::vector<uint64_t> moved(b.begin() + from, b.begin() + from + len);
    b.erase(b.begin() + from, b.begin() + from + len);
    const size_t to = pick(rng, b.size() + 1);
    b.insert(b.begin() + to, moved.begin(), moved.end());
  }
  const uint64_t reversals = b.size() > 10 ? pick(rng, 4) : 0;
  for (uint64_t k = 0; k < reversals; ++k) {
    const size_t from = pick(rng, b.size() - 1);
    const size_t len = 2 + pick(rng, std::min<size_t>(b.size() - from - 1, 20));
    std::reverse(b.begin() + from, b.begin() + from + len);
  }
  return b;
}

// `leaf` fresh keys, then for each level the block so far twice around a
// fresh key: a key is unique only within a range that a split has cut off
// from its copy, so the splits nest `levels` deep before the leaves.
std::vector<uint64_t> repeatedBlocks(std::mt19937_64& rng, int levels,
                                     int64_t leaf) {
  std::vector<uint64_t> out;
  for (int64_t k = 0; k < leaf; ++k) {
    out.push_back(rng());
  }
  for (int l = 0; l < levels; ++l) {
    const std::vector<uint64_t> half = out;
    out.push_back(rng());
    out.insert(out.end(), half.begin(), half.end());
  }
  return out;
}

TEST(Diff, ScriptsMatchPlainAlignment) {
  struct Case {
    std::string name;
    int rounds;
    int64_t nMin;
    int64_t nMax;
    uint64_t kinds;  // 0: repeated blocks, with `levels` nested copies
    int pct;         // in 300 keys, each of deleted, inserted, replaced
    int levels;
  };
  constexpr uint64_t any = ~uint64_t{0};
  const Case cases[] = {
      {"tiny, two keys", 400, 0, 12, 2, 40, 0},
      {"tiny, many keys", 200, 0, 12, any, 40, 0},
      {"three keys around the table limit", 12, 390, 410, 3, 5, 0},
      {"unique keys around the table limit", 30, 395, 405, any, 2, 0},
      {"some repeats, patience", 6, 1500, 3000, 900, 3, 0},
      {"unique keys, patience", 4, 4000, 6000, any, 1, 0},
      {"unique keys, dense changes", 6, 800, 1500, any, 25, 0},
      {"two keys, nothing unique", 3, 500, 900, 2, 5, 0},
      {"nested copies", 4, 800, 1000, 0, 3, 3},
      {"nested copies, dense changes", 3, 420, 440, 0, 6, 2},
      // Past 2^16 units a side the keys are counted on every core.
      {"unique keys, counted in shares", 1, 66000, 72000, any, 1, 0},
      {"repeats, counted in shares", 2, 70000, 90000, 30000, 2, 0},
      {"nested copies, counted in shares", 1, 17000, 17000, 0, 1, 2},
  };
  std::mt19937_64 rng(20240611);
  Tally seen;
  for (const Case& c : cases) {
    for (int round = 0; round < c.rounds; ++round) {
      SCOPED_TRACE(::testing::Message() << c.name << ", round " << round);
      const int64_t n =
          c.nMin + static_cast<int64_t>(
                       pick(rng, static_cast<uint64_t>(c.nMax - c.nMin + 1)));
      std::vector<uint64_t> ka;
      if (c.kinds == 0) {
        ka = repeatedBlocks(rng, c.levels, n);
      } else {
        for (int64_t k = 0; k < n; ++k) {
          ka.push_back(pick(rng, c.kinds));
        }
      }
      const std::vector<uint64_t> kb =
          mutateKeys(rng, ka, c.pct, c.kinds == 0 ? any : c.kinds);
      const std::vector<Unit> a = unitsWithKeys(ka);
      const std::vector<Unit> b = unitsWithKeys(kb);
      const std::vector<Edit> got = alignUnits(a, b);
      expectValidScript(got, a, b);
      EXPECT_EQ(firstDifference(show(got),
                                show(stretches(plainAlignUnits(a, b, seen)))),
                "");
    }
  }
  // The inputs above must have reached nested splits.
  EXPECT_GT(seen.patienceSplits, 20);
  EXPECT_GE(seen.maxSplitDepth, 3);
  for (int levels : {63, 64, 65}) {
    SCOPED_TRACE(::testing::Message() << "nested to " << levels);
    std::vector<Unit> a;
    std::vector<Unit> b;
    nested(levels, a, b);
    EXPECT_EQ(firstDifference(show(alignUnits(a, b)),
                              show(stretches(plainAlignUnits(a, b, seen)))),
              "");
  }
  EXPECT_GT(seen.cutAtDepthLimit, 0);
}

// Every token of a file, lexed once from the start, with its text as it
// compares.
struct PlainToken {
  std::string text;
  int64_t line = 0;
  int64_t off = 0;
};

std::vector<PlainToken> plainTokens(const File& f, const ScanOptions& opt) {
  std::vector<PlainToken> out;
  Lexer lx{.src = f.src, .keepComments = opt.keepComments};
  Token t;
  while (nextToken(lx, t)) {
    out.push_back({comparedText(t.text, opt), t.line, t.off});
  }
  EXPECT_FALSE(lx.err);
  return out;
}

// One loaded file with its units and all its tokens.
struct PlainFile {
  const File& f;
  const std::vector<Unit>& units;
  const std::vector<PlainToken>& tokens;
};

// A unit's tokens are those from its first byte up to the next unit's
// first byte (the end of the input for the last unit); a line key joins
// those on one line of the unit's span by 0x1F, "" for none, a 0x1E or 0x1F
// in a text marked by 0x1E before it.
struct PlainLineKeys {
  std::vector<std::string> keys{};
  std::vector<int64_t> lines{};
};

PlainLineKeys plainUnitLineKeys(const PlainFile& p, int64_t i) {
  const Unit& u = p.units[i];
  const int64_t first = u.startLine;
  const int64_t last = std::max<int64_t>(u.endLine, first);
  const int64_t stop =
      i + 1 < std::ssize(p.units) ? p.units[i + 1].off : std::ssize(p.f.src);
  std::unordered_map<int64_t, std::vector<std::string_view>> perLine;
  for (const PlainToken& t : p.tokens) {
    if (t.off >= u.off && t.off < stop) {
      perLine[t.line].push_back(t.text);
    }
  }
  PlainLineKeys out;
  for (int64_t n = first; n <= last; ++n) {
    std::string key;
    if (perLine.contains(n)) {
      const std::vector<std::string_view>& texts = perLine.at(n);
      for (size_t k = 0; k < texts.size(); ++k) {
        if (k > 0) {
          key += '\x1F';
        }
        for (char c : texts[k]) {
          if (c == '\x1E' || c == '\x1F') {
            key += '\x1E';
          }
          key += c;
        }
      }
    }
    out.keys.push_back(key);
    out.lines.push_back(n);
  }
  return out;
}

std::vector<std::pair<int64_t, int64_t>> plainLineBlocks(
    std::vector<int64_t> lines) {
  std::vector<std::pair<int64_t, int64_t>> out;
  if (lines.empty()) {
    return out;
  }
  std::sort(lines.begin(), lines.end());
  int64_t start = lines[0];
  int64_t prev = lines[0];
  for (size_t k = 1; k < lines.size(); ++k) {
    const int64_t l = lines[k];
    if (l == prev || l == prev + 1) {
      prev = l;
    } else {
      out.push_back({start, prev});
      start = prev = l;
    }
  }
  out.push_back({start, prev});
  return out;
}

struct PlainWalk {
  std::vector<Op> out{};
  std::vector<int64_t> pendA{};
  std::vector<int64_t> pendB{};
  int64_t anchorA = 0;
  int64_t anchorB = 0;
};

void plainFlush(PlainWalk& w, Tally& seen) {
  if (w.pendA.empty() && w.pendB.empty()) {
    return;
  }
  const auto blkA = plainLineBlocks(w.pendA);
  const auto blkB = plainLineBlocks(w.pendB);
  for (size_t k = 0; k < blkA.size() || k < blkB.size(); ++k) {
    Op o;
    if (k < blkA.size()) {
      o.a1 = blkA[k].first;
      o.ac = blkA[k].second - blkA[k].first + 1;
    } else {
      o.a1 = w.anchorA + 1;
      o.ac = 0;
    }
    if (k < blkB.size()) {
      o.b1 = blkB[k].first;
      o.bc = blkB[k].second - blkB[k].first + 1;
    } else {
      o.b1 = w.anchorB + 1;
      o.bc = 0;
    }
    o.kind = o.ac > 0 && o.bc > 0 ? OpKind::Change
             : o.ac > 0           ? OpKind::Delete
                                  : OpKind::Add;
    w.out.push_back(o);
    seen.flushKinds += static_cast<char>(o.kind);
  }
  w.pendA.clear();
  w.pendB.clear();
}

std::optional<std::vector<Op>> plainRefineUnitPair(const PlainFile& a,
                                                   const PlainFile& b,
                                                   int64_t ai, int64_t bi,
                                                   Tally& seen) {
  const PlainLineKeys ka = plainUnitLineKeys(a, ai);
  const PlainLineKeys kb = plainUnitLineKeys(b, bi);
  const int64_t na = std::ssize(ka.keys);
  const int64_t nb = std::ssize(kb.keys);
  // Equal line counts: offset by offset, unless the alignment below lists
  // fewer lines.
  std::optional<std::vector<Op>> byOffset;
  if (na == nb) {
    std::vector<Op> out;
    int64_t i = 0;
    while (i < na) {
      if (ka.keys[i] == kb.keys[i]) {
        i += 1;
        continue;
      }
      int64_t j = i;
      while (j + 1 < na && ka.keys[j + 1] != kb.keys[j + 1]) {
        j += 1;
      }
      out.push_back(op('c', ka.lines[i], ka.lines[j] - ka.lines[i] + 1,
                       kb.lines[i], kb.lines[j] - kb.lines[i] + 1));
      i = j + 1;
    }
    if (out.empty()) {
      return std::nullopt;
    }
    byOffset = out;
  }
  // The one departure from the plain method, as the real code documents:
  // a table over the budget is not built; then only the offset comparison
  // refines the pair.
  if ((na + 1) * (nb + 1) > refineTableBudget) {
    seen.positionalPairs += byOffset ? 1 : 0;
    return byOffset;
  }
  std::vector<std::vector<int32_t>> dp(na + 1, std::vector<int32_t>(nb + 1, 0));
  for (int64_t i = na - 1; i >= 0; --i) {
    for (int64_t j = nb - 1; j >= 0; --j) {
      if (ka.keys[i] == kb.keys[j]) {
        dp[i][j] = dp[i + 1][j + 1] + 1;
      } else {
        dp[i][j] = std::max(dp[i + 1][j], dp[i][j + 1]);
      }
    }
  }
  PlainWalk w{.anchorA = ka.lines[0] - 1, .anchorB = kb.lines[0] - 1};
  int64_t i = 0;
  int64_t j = 0;
  while (i < na && j < nb) {
    if (ka.keys[i] == kb.keys[j]) {
      plainFlush(w, seen);
      w.anchorA = ka.lines[i];
      w.anchorB = kb.lines[j];
      ++i;
      ++j;
    } else if (dp[i + 1][j] >= dp[i][j + 1]) {
      w.pendA.push_back(ka.lines[i]);
      ++i;
    } else {
      w.pendB.push_back(kb.lines[j]);
      ++j;
    }
  }
  for (; i < na; ++i) {
    w.pendA.push_back(ka.lines[i]);
  }
  for (; j < nb; ++j) {
    w.pendB.push_back(kb.lines[j]);
  }
  plainFlush(w, seen);
  auto listed = [](const std::vector<Op>& ops) {
    int64_t n = 0;
    for (const Op& o : ops) {
      n += o.ac + o.bc;
    }
    return n;
  };
  if (byOffset && listed(w.out) >= listed(*byOffset)) {
    ++seen.positionalPairs;
    return byOffset;
  }
  if (w.out.empty()) {
    return std::nullopt;
  }
  if (byOffset) {
    ++seen.alignedEqualPairs;
  } else {
    ++seen.tablePairs;
  }
  return w.out;
}

std::optional<std::vector<Op>> plainRefineRun(const PlainFile& a,
                                              const PlainFile& b, int64_t a1,
                                              int64_t a2, int64_t b1,
                                              Tally& seen) {
  std::vector<Op> out;
  for (int64_t k = 0; k < a2 - a1; ++k) {
    std::optional<std::vector<Op>> r =
        plainRefineUnitPair(a, b, a1 + k, b1 + k, seen);
    if (!r) {
      return std::nullopt;
    }
    out.insert(out.end(), r->begin(), r->end());
  }
  if (out.empty()) {
    return std::nullopt;
  }
  return out;
}

std::pair<int64_t, int64_t> plainLineRange(const std::vector<Unit>& u,
                                           int64_t i1, int64_t i2) {
  if (i2 > i1) {
    const int64_t first = u[i1].startLine;
    int64_t last = u[i2 - 1].endLine;
    if (last < first) {
      last = first;
    }
    return {first, last - first + 1};
  }
  int64_t anchorLine = 0;
  if (i1 > 0 && i1 - 1 < std::ssize(u)) {
    anchorLine = u[i1 - 1].endLine;
  }
  return {anchorLine + 1, 0};
}

// The compared texts of unit i: its tokens from its first byte up to the
// next unit's.
std::vector<std::string_view> plainUnitTexts(const PlainFile& p, int64_t i) {
  const int64_t stop =
      i + 1 < std::ssize(p.units) ? p.units[i + 1].off : std::ssize(p.f.src);
  auto it = std::lower_bound(
      p.tokens.begin(), p.tokens.end(), p.units[i].off,
      [](const PlainToken& t, int64_t off) { return t.off < off; });
  std::vector<std::string_view> out;
  for (; it != p.tokens.end() && it->off < stop; ++it) {
    out.push_back(it->text);
  }
  return out;
}

std::vector<Op> plainCompareUnits(const PlainFile& a, const PlainFile& b,
                                  Tally& seen) {
  // Keys align; the units' own texts decide which pairs are equal (units
  // with hostile fields keep keys that their tokens no longer make).
  const std::vector<Edit> edits = confirmEqual(
      plainAlignUnits(a.units, b.units, seen), [&](int64_t i, int64_t j) {
        return plainUnitTexts(a, i) == plainUnitTexts(b, j);
      });
  std::vector<Op> out;
  size_t k = 0;
  while (k < edits.size()) {
    if (edits[k].kind == EditKind::Equal) {
      ++k;
      continue;
    }
    const int64_t a1 = edits[k].a1;
    const int64_t b1 = edits[k].b1;
    int64_t a2 = edits[k].a2;
    int64_t b2 = edits[k].b2;
    for (++k; k < edits.size() && edits[k].kind != EditKind::Equal; ++k) {
      a2 = std::max(a2, edits[k].a2);
      b2 = std::max(b2, edits[k].b2);
    }
    if (b2 - b1 == a2 - a1 && a2 > a1) {
      if (a2 - a1 > 200) {
        ++seen.pairRunsTooLong;
      } else if (std::optional<std::vector<Op>> r =
                     plainRefineRun(a, b, a1, a2, b1, seen)) {
        seen.largestRefinedRun = std::max(seen.largestRefinedRun, a2 - a1);
        for (Op o : *r) {
          o.unitsA = {a1, a2};
          o.unitsB = {b1, b2};
          out.push_back(o);
        }
        continue;
      }
    }
    const auto [fa, ca] = plainLineRange(a.units, a1, a2);
    const auto [fb, cb] = plainLineRange(b.units, b1, b2);
    Op o = op(ca > 0 && cb > 0 ? 'c' : ca > 0 ? 'd' : 'a', fa, ca, fb, cb);
    o.unitsA = {a1, a2};
    o.unitsB = {b1, b2};
    out.push_back(o);
  }
  // Widening over equal statements on a shared line and joining changes
  // that share a line are separate, last steps; their own cases are in
  // Diff.WidenOverShared and Diff.MergeShared.
  return mergeShared(widenOverShared(out, a.f, a.units, b.f, b.units));
}

// A statement as its lines, each line as its token texts (identifiers, so
// that only the ";" the layout adds ends it); a line without tokens is
// blank or holds only a comment.
using Stmt = std::vector<std::vector<std::string>>;

std::string randomToken(std::mt19937_64& rng, uint64_t vocabulary) {
  constexpr std::string_view common[] = {"a", "b", "s", "t", "x", "y"};
  const uint64_t k = pick(rng, vocabulary);
  return k < std::size(common) ? std::string(common[k])
                               : 'n' + std::to_string(k);
}

std::vector<std::string> randomLine(std::mt19937_64& rng, uint64_t vocabulary) {
  std::vector<std::string> out(pick(rng, 4) == 0 ? 0 : 1 + pick(rng, 3));
  for (std::string& t : out) {
    t = randomToken(rng, vocabulary);
  }
  return out;
}

// As a scan makes them, tokens stand on the first and the last line.
Stmt trimmed(Stmt s) {
  while (!s.empty() && s.front().empty()) {
    s.erase(s.begin());
  }
  while (!s.empty() && s.back().empty()) {
    s.pop_back();
  }
  if (s.empty()) {
    s.push_back({"a"});
  }
  return s;
}

Stmt randomStmt(std::mt19937_64& rng, uint64_t vocabulary) {
  Stmt out(1 + pick(rng, pick(rng, 3) == 0 ? 8 : 3));
  for (std::vector<std::string>& l : out) {
    l = randomLine(rng, vocabulary);
  }
  for (std::vector<std::string>* l : {&out.front(), &out.back()}) {
    if (l->empty()) {
      l->push_back(randomToken(rng, vocabulary));
    }
  }
  return out;
}

// One line's tokens renamed and one more added to it, or upper-cased, or a
// line added, dropped, blanked or rewrapped into the next: most lines stay
// as they were.
Stmt mutateStmt(std::mt19937_64& rng, Stmt s, uint64_t vocabulary) {
  const size_t at = pick(rng, s.size());
  switch (pick(rng, 7)) {
    case 0:
      s.insert(s.begin() + at, randomLine(rng, vocabulary));
      break;
    case 1:
      s.insert(s.begin() + at, std::vector<std::string>{});
      break;
    case 2:
      if (s.size() > 1) {
        s.erase(s.begin() + at);
        break;
      }
      [[fallthrough]];
    case 3:
      if (at + 1 < s.size()) {
        s[at + 1].insert(s[at + 1].begin(), s[at].begin(), s[at].end());
        s[at].clear();
        break;
      }
      [[fallthrough]];
    case 4:
      if (!s[at].empty()) {
        for (std::string& t : s[at]) {
          std::transform(t.begin(), t.end(), t.begin(), [](char c) {
            return c >= 'a' && c <= 'z' ? c - 32 : c;
          });
        }
        break;
      }
      [[fallthrough]];
    default:
      s[at].push_back("q");
      for (std::string& t : s[at]) {
        t += "_";
      }
  }
  return trimmed(s);
}

// A mutation that changes the token texts, and so the unit's key: blank
// lines and rewrapping alone leave the unit equal.
Stmt changedStmt(std::mt19937_64& rng, const Stmt& s, uint64_t vocabulary) {
  auto texts = [](const Stmt& x) {
    std::vector<std::string> out;
    for (const std::vector<std::string>& l : x) {
      out.insert(out.end(), l.begin(), l.end());
    }
    return out;
  };
  Stmt out = mutateStmt(rng, s, vocabulary);
  while (texts(out) == texts(s)) {
    out = mutateStmt(rng, out, vocabulary);
  }
  return out;
}

// How the statements land on lines, and whether the units then get the
// fields no scan makes but a caller might pass.
struct LayoutRule {
  int sharePct = 0;  // starts on the line where the previous unit ends
  int gapMax = 0;    // blank lines between units
  bool hostile = false;
};

// The source of `units`, each ended by ";", with comments sprinkled in and
// LF or CR LF line ends; `spans` gets each statement's first and last line.
std::string layOut(const std::vector<Stmt>& units, std::mt19937_64& rng,
                   const LayoutRule& rule,
                   std::vector<std::pair<int64_t, int64_t>>& spans) {
  std::vector<std::string> lines;
  int64_t prevEnd = 0;
  for (const Stmt& s : units) {
    const bool share =
        prevEnd > 0 && static_cast<int>(pick(rng, 100)) < rule.sharePct;
    const int64_t start =
        share ? prevEnd
              : prevEnd + 1 + static_cast<int64_t>(pick(rng, rule.gapMax + 1));
    const int64_t end = start + std::ssize(s) - 1;
    if (std::ssize(lines) < end) {
      lines.resize(end);
    }
    for (int64_t k = 0; k < std::ssize(s); ++k) {
      std::string& l = lines[start + k - 1];
      for (const std::string& t : s[k]) {
        l += l.empty() ? "" : " ";
        l += pick(rng, 16) == 0 ? "/* c */ " : "";
        l += t;
      }
    }
    lines[end - 1] += " ;";
    spans.push_back({start, end});
    prevEnd = end;
  }
  const std::string_view eol = pick(rng, 2) == 0 ? "\n" : "\r\n";
  std::string src;
  for (const std::string& l : lines) {
    src += l;
    src += pick(rng, 8) == 0 ? " // note" : "";
    src += eol;
  }
  return src;
}

// Now and then a unit gets an end line below its start, a span that leaves
// its first or last tokens out, or a first byte at a later token (which
// hands the tokens before it to the unit before) or at the next unit's.
void roughUp(std::vector<Unit>& units, const std::vector<PlainToken>& tokens,
             int64_t srcSize, std::mt19937_64& rng) {
  for (int64_t i = 0; i < std::ssize(units); ++i) {
    if (pick(rng, 8) != 0) {
      continue;
    }
    Unit& u = units[i];
    const int64_t next = i + 1 < std::ssize(units) ? units[i + 1].off : srcSize;
    switch (pick(rng, 4)) {
      case 0:
        u.endLine = u.startLine > 3
                        ? u.startLine - 1 - static_cast<uint32_t>(pick(rng, 3))
                        : 0;
        break;
      case 1:
        if (u.endLine > u.startLine) {
          if (pick(rng, 2) == 0) {
            ++u.startLine;
          } else {
            --u.endLine;
          }
        }
        break;
      case 2: {
        std::vector<int64_t> offs;
        for (const PlainToken& t : tokens) {
          if (t.off > u.off && t.off < next) {
            offs.push_back(t.off);
          }
        }
        if (!offs.empty()) {
          u.off = offs[pick(rng, offs.size())];
        }
        break;
      }
      default:
        u.off = next;
    }
  }
}

TEST(Diff, ChangesMatchPlainChangeList) {
  struct Case {
    std::string name;
    int rounds;
    int64_t nMin;
    int64_t nMax;
    uint64_t vocabulary;
    int pct;         // of units deleted, inserted or changed, each
    int64_t window;  // consecutive units all changed; -1 any from 1 to 201
    LayoutRule layout;
    ScanOptions opt;
  };
  constexpr uint64_t wide = 1'000'000'000;
  const Case cases[] = {
      {"few units, few tokens", 400, 0, 10, 8, 20, 0, {20, 2, false}, {}},
      {"few units, many tokens", 200, 0, 10, wide, 20, 0, {20, 2, false}, {}},
      {"hostile fields", 300, 1, 10, 8, 20, 0, {30, 1, true}, {}},
      {"comments kept",
       150,
       1,
       10,
       8,
       20,
       0,
       {30, 1, false},
       {.keepComments = true}},
      {"case ignored",
       150,
       1,
       10,
       8,
       20,
       0,
       {30, 1, false},
       {.ignoreCase = true}},
      {"around the table limit", 12, 390, 415, 40, 2, 0, {10, 1, false}, {}},
      {"patience over units", 3, 1500, 2500, wide, 1, 0, {10, 1, false}, {}},
      {"changed window", 40, 205, 230, wide, 0, -1, {25, 1, false}, {}},
      {"200 changed units", 2, 200, 220, wide, 0, 200, {25, 1, false}, {}},
      {"201 changed units", 2, 201, 220, wide, 0, 201, {25, 1, false}, {}},
  };
  std::mt19937_64 rng(77031);
  Tally seen;
  for (const Case& c : cases) {
    for (int round = 0; round < c.rounds; ++round) {
      SCOPED_TRACE(::testing::Message() << c.name << ", round " << round);
      const int64_t n =
          c.nMin + static_cast<int64_t>(
                       pick(rng, static_cast<uint64_t>(c.nMax - c.nMin + 1)));
      std::vector<Stmt> sa;
      for (int64_t k = 0; k < n; ++k) {
        sa.push_back(randomStmt(rng, c.vocabulary));
      }
      const int64_t len =
          c.window >= 0 ? c.window : 1 + static_cast<int64_t>(pick(rng, 201));
      const int64_t from = static_cast<int64_t>(pick(rng, n - len + 1));
      std::vector<Stmt> sb;
      for (int64_t k = 0; k < n; ++k) {
        if (k >= from && k < from + len) {
          sb.push_back(changedStmt(rng, sa[k], c.vocabulary));
          continue;
        }
        const int r = static_cast<int>(pick(rng, 100));
        if (r < c.pct) {
          continue;
        }
        if (r < 2 * c.pct) {
          sb.push_back(randomStmt(rng, c.vocabulary));
        }
        sb.push_back(r < 3 * c.pct ? mutateStmt(rng, sa[k], c.vocabulary)
                                   : sa[k]);
      }
      std::vector<std::pair<int64_t, int64_t>> spansA;
      std::vector<std::pair<int64_t, int64_t>> spansB;
      const std::unique_ptr<File> a = fileOf(layOut(sa, rng, c.layout, spansA));
      const std::unique_ptr<File> b = fileOf(layOut(sb, rng, c.layout, spansB));
      Result<Scan> scanA = scanFile(*a, c.opt, true, false);
      Result<Scan> scanB = scanFile(*b, c.opt, true, false);
      ASSERT_FALSE(scanA.err);
      ASSERT_FALSE(scanB.err);
      std::vector<Unit>& ua = scanA.value.units;
      std::vector<Unit>& ub = scanB.value.units;
      // Kept comments open the unit after them; otherwise the scan must cut
      // the statements as they were laid out.
      if (!c.opt.keepComments) {
        for (auto [units, spans] :
             {std::pair{&ua, &spansA}, std::pair{&ub, &spansB}}) {
          ASSERT_EQ(units->size(), spans->size());
          for (size_t k = 0; k < spans->size(); ++k) {
            ASSERT_EQ((*units)[k].startLine, (*spans)[k].first) << k;
            ASSERT_EQ((*units)[k].endLine, (*spans)[k].second) << k;
          }
        }
      }
      const std::vector<PlainToken> ta = plainTokens(*a, c.opt);
      const std::vector<PlainToken> tb = plainTokens(*b, c.opt);
      if (c.layout.hostile) {
        roughUp(ua, ta, std::ssize(a->src), rng);
        roughUp(ub, tb, std::ssize(b->src), rng);
      }
      const PlainFile pa{*a, ua, ta};
      const PlainFile pb{*b, ub, tb};
      EXPECT_EQ(
          firstDifference(show(compareUnits(*a, ua, *b, ub, false, c.opt)),
                          show(plainCompareUnits(pa, pb, seen))),
          "");
      for (int64_t i = 0; i < std::ssize(ua); ++i) {
        SCOPED_TRACE(::testing::Message() << "unit " << i);
        EXPECT_EQ(allKeys(unitLineKeys(*a, ua, i, c.opt)),
                  plainUnitLineKeys(pa, i).keys);
      }
      // Pairs the runs do not reach, hostile fields included.
      for (int k = 0; k < 4 && !ua.empty() && !ub.empty(); ++k) {
        const int64_t ai = static_cast<int64_t>(pick(rng, ua.size()));
        const int64_t bi = static_cast<int64_t>(pick(rng, ub.size()));
        SCOPED_TRACE(::testing::Message() << "pair " << ai << ", " << bi);
        EXPECT_EQ(show(refinePair(unitLineKeys(*a, ua, ai, c.opt),
                                  unitLineKeys(*b, ub, bi, c.opt))),
                  show(plainRefineUnitPair(pa, pb, ai, bi, seen)));
      }
    }
  }
  // The inputs above must have reached every refinement path.
  EXPECT_GT(seen.positionalPairs, 100);
  EXPECT_GT(seen.tablePairs, 100);
  EXPECT_GT(seen.alignedEqualPairs, 20);
  for (char kind : {'a', 'd', 'c'}) {
    EXPECT_NE(seen.flushKinds.find(kind), std::string::npos) << kind;
  }
  EXPECT_EQ(seen.largestRefinedRun, 200);
  EXPECT_GT(seen.pairRunsTooLong, 0);
  EXPECT_GT(seen.patienceSplits, 0);
}

}  // namespace
}  // namespace skein
