#include "diff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "refine.h"

namespace skein {

namespace {

// Records as text, so a failure shows them and no test file has to define
// operators on them.
std::string show(const edit& e) {
  return std::string(1, e.kind) + "{" + std::to_string(e.a1) + "," +
         std::to_string(e.a2) + "," + std::to_string(e.b1) + "," +
         std::to_string(e.b2) + "}";
}
std::string show(const anchor& x) {
  return "(" + std::to_string(x.ai) + "," + std::to_string(x.bi) + ")";
}
std::string show(const Op& o) {
  return std::string(1, o.Kind) + "{" + std::to_string(o.A1) + "," +
         std::to_string(o.AC) + "," + std::to_string(o.B1) + "," +
         std::to_string(o.BC) + "}";
}
template <typename T>
std::vector<std::string> show(const std::vector<T>& v) {
  std::vector<std::string> out;
  for (const T& x : v) {
    out.push_back(show(x));
  }
  return out;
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

// Fills f with the given lines and one plain-text unit per line, as the
// driver does for a line comparison.
void textFile(File& f, const std::vector<std::string>& lines) {
  for (const std::string& l : lines) {
    f.Src += l;
    f.Src += '\n';
  }
  int64_t off = 0;
  for (const std::string& l : lines) {
    f.Lines.push_back(std::string_view(f.Src).substr(off, l.size()));
    off += std::ssize(l) + 1;
  }
  for (int64_t k = 0; k < std::ssize(f.Lines); ++k) {
    f.Units.push_back({.key = fnvText(fnvBasis, f.Lines[k]),
                       .StartLine = k + 1,
                       .EndLine = k + 1,
                       .Tokens = 1});
  }
}

// Checks what every script must be: both sides covered in order without gap
// or overlap, and only equal keys paired.
void expectValidScript(const std::vector<edit>& es, const std::vector<Unit>& a,
                       const std::vector<Unit>& b) {
  int64_t i = 0;
  int64_t j = 0;
  for (const edit& e : es) {
    SCOPED_TRACE(show(e));
    ASSERT_EQ(e.a1, i);
    ASSERT_EQ(e.b1, j);
    switch (e.kind) {
      case 'e':
        ASSERT_EQ(e.a2, i + 1);
        ASSERT_EQ(e.b2, j + 1);
        ASSERT_EQ(a[i].key, b[j].key);
        break;
      case 'a':
        ASSERT_EQ(e.a2, e.a1);
        ASSERT_GT(e.b2, e.b1);
        break;
      case 'd':
        ASSERT_GT(e.a2, e.a1);
        ASSERT_EQ(e.b2, e.b1);
        break;
      case 'c':
        ASSERT_GT(e.a2, e.a1);
        ASSERT_GT(e.b2, e.b1);
        ASSERT_TRUE(e.a2 - e.a1 > 400 || e.b2 - e.b1 > 400);
        break;
      default:
        FAIL() << "kind " << e.kind;
    }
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
    std::vector<edit> want;
  };
  const Case cases[] = {
      {"", "", {}},
      {"", "abc", {{'a', 0, 0, 0, 3}}},
      {"abc", "", {{'d', 0, 3, 0, 0}}},
      {"ab", "ab", {{'e', 0, 1, 0, 1}, {'e', 1, 2, 1, 2}}},
      // A one-sided middle after trimming is one edit over the whole range.
      {"ab", "axyb", {{'e', 0, 1, 0, 1}, {'a', 1, 1, 1, 3}, {'e', 1, 2, 3, 4}}},
      {"PXS",
       "PYS",
       {{'e', 0, 1, 0, 1},
        {'d', 1, 2, 1, 1},
        {'a', 2, 2, 1, 2},
        {'e', 2, 3, 2, 3}}},
      // The tie at the first step goes to the delete.
      {"XY", "YX", {{'d', 0, 1, 0, 0}, {'e', 1, 2, 0, 1}, {'a', 2, 2, 1, 2}}},
      // Table tails: leftover deletes sit at b1, leftover adds at a1.
      {"xaby",
       "ab",
       {{'d', 0, 1, 0, 0},
        {'e', 1, 2, 0, 1},
        {'e', 2, 3, 1, 2},
        {'d', 3, 4, 2, 2}}},
      {"xa",
       "ayz",
       {{'d', 0, 1, 0, 0},
        {'e', 1, 2, 0, 1},
        {'a', 2, 2, 1, 2},
        {'a', 2, 2, 2, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + std::string(c.b));
    EXPECT_EQ(show(diffUnits(seq(c.a), seq(c.b))), show(c.want));
  }
}

TEST(Diff, PatienceAnchors) {
  // Keys 100..104 at a[10..14] land at b positions 3, 1, 4, 2, 5; the copy of
  // key 100 at a[0] lies outside the range and must not count.
  std::vector<Unit> a = repeat(15, 7);
  a[0].key = 100;
  for (int k = 0; k < 5; ++k) {
    a[10 + k].key = 100 + k;
  }
  std::vector<Unit> b = repeat(6, 999);
  const int bPos[] = {3, 1, 4, 2, 5};
  for (int k = 0; k < 5; ++k) {
    b[bPos[k]].key = 100 + k;
  }
  EXPECT_EQ(show(patienceAnchors(a, b, 10, 15, 0, 6)),
            show(std::vector<anchor>{{11, 1}, {13, 2}, {14, 5}}));

  struct Case {
    std::string_view a;
    std::string_view b;
    std::vector<anchor> want;
  };
  const Case cases[] = {
      // b occurs twice in the second range, so only c is unique on both.
      {"abc", "cbb", {{2, 0}}},
      {"aab", "abb", {}},
      {"xy", "zw", {}},
      {"abcd", "abcd", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + std::string(c.b));
    std::vector<Unit> ua = seq(c.a);
    std::vector<Unit> ub = seq(c.b);
    EXPECT_EQ(
        show(patienceAnchors(ua, ub, 0, std::ssize(ua), 0, std::ssize(ub))),
        show(c.want));
  }
}

TEST(Diff, TableLimit) {
  // Middles of distinct repeated keys: the table gives one edit per unit,
  // the patience path finds no unique key and leaves one 'c'.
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
    const std::vector<edit> es = diffUnits(a, b);
    expectValidScript(es, a, b);
    if (c.table) {
      EXPECT_EQ(std::ssize(es), 2 * c.same + c.na + c.nb);
    } else {
      ASSERT_EQ(std::ssize(es), 2 * c.same + 1);
      EXPECT_EQ(show(es[c.same]),
                show(edit{'c', c.same, c.same + c.na, c.same, c.same + c.nb}));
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
    const std::vector<edit> es = diffUnits(a, b);
    expectValidScript(es, a, b);
    int64_t equal = 0;
    for (const edit& e : es) {
      equal += e.kind == 'e' ? 1 : 0;
    }
    const int64_t ai = 3 * c.levels;  // first unit of the innermost level
    const int64_t bi = 2 * c.levels;
    if (c.innermostSplit) {
      EXPECT_EQ(equal, c.levels + 1);
      EXPECT_EQ(show(es.back()),
                show(edit{'c', ai + 2, ai + 403, bi + 2, bi + 403}));
    } else {
      // At depth 64 the innermost middle stays whole, anchor and all.
      EXPECT_EQ(equal, c.levels);
      EXPECT_EQ(show(es.back()), show(edit{'c', ai, ai + 403, bi, bi + 403}));
    }
  }
}

// Line numbers 1-based, units 0-based: lines 2-3, 3 (shares line 3), 6-5
// (EndLine below StartLine).
TEST(Diff, LineRanges) {
  File f;
  f.Units = {{.StartLine = 2, .EndLine = 3},
             {.StartLine = 3, .EndLine = 3},
             {.StartLine = 6, .EndLine = 5}};
  struct Case {
    int64_t i1;
    int64_t i2;
    lineSpan want;
  };
  const Case cases[] = {
      {0, 1, {2, 2}}, {0, 2, {2, 2}}, {1, 3, {3, 3}}, {2, 3, {6, 1}},
      {0, 0, {1, 0}}, {1, 1, {4, 0}}, {3, 3, {6, 0}}, {4, 4, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.i1 << "," << c.i2);
    const lineSpan got = lineRange(f, c.i1, c.i2);
    EXPECT_EQ(got.first, c.want.first);
    EXPECT_EQ(got.count, c.want.count);
  }
}

TEST(Diff, ChangeList) {
  // Units without tokens, so a pair tried for refinement compares empty
  // line keys: equal line counts never refine.
  struct span {
    char key;
    int64_t start;
    int64_t end;
  };
  struct Case {
    std::string_view name;
    std::vector<span> a;
    std::vector<span> b;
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
       {{'a', 1, 0, 3, 6}}},
      {"second file without units", {{'P', 2, 2}}, {}, {{'d', 2, 1, 1, 0}}},
      {"insert above comment lines",
       {{'P', 5, 5}},
       {{'N', 1, 2}, {'P', 6, 6}},
       {{'a', 1, 0, 1, 2}}},
      {"insert after the last unit",
       {{'P', 1, 1}, {'X', 3, 7}},
       {{'P', 1, 1}, {'X', 3, 7}, {'N', 9, 9}},
       {{'a', 8, 0, 9, 1}}},
      {"delete between units",
       {{'P', 1, 1}, {'X', 2, 3}, {'S', 6, 6}},
       {{'P', 1, 1}, {'S', 4, 4}},
       {{'d', 2, 2, 2, 0}}},
      {"two deleted, one inserted",
       {{'P', 1, 1}, {'X', 2, 3}, {'Y', 5, 6}, {'S', 7, 7}},
       {{'P', 1, 1}, {'Z', 2, 2}, {'S', 3, 3}},
       {{'c', 2, 5, 2, 1}}},
      {"end line shared with an equal unit",
       {{'P', 1, 1}, {'X', 2, 3}, {'S', 3, 4}},
       {{'P', 1, 1}, {'Y', 2, 3}, {'S', 3, 4}},
       {{'c', 2, 2, 2, 2}}},
      {"plain text lines 2 and 3",
       {{'a', 1, 1}, {'b', 2, 2}, {'c', 3, 3}, {'d', 4, 4}},
       {{'a', 1, 1}, {'B', 2, 2}, {'C', 3, 3}, {'d', 4, 4}},
       {{'c', 2, 2, 2, 2}}},
      {"runs apart",
       {{'a', 1, 1}, {'b', 2, 2}, {'c', 3, 3}, {'d', 4, 4}},
       {{'B', 1, 1}, {'b', 2, 2}, {'c', 3, 3}},
       {{'c', 1, 1, 1, 1}, {'d', 4, 1, 4, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    File a;
    File b;
    for (const span& s : c.a) {
      a.Units.push_back({.key = static_cast<uint64_t>(s.key),
                         .StartLine = s.start,
                         .EndLine = s.end});
    }
    for (const span& s : c.b) {
      b.Units.push_back({.key = static_cast<uint64_t>(s.key),
                         .StartLine = s.start,
                         .EndLine = s.end});
    }
    EXPECT_EQ(show(diffFiles(a, b)), show(c.want));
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
    File a;
    File b;
    textFile(a, la);
    textFile(b, lb);
    expectValidScript(diffUnits(a.Units, b.Units), a.Units, b.Units);
    const std::vector<Op> ops = diffFiles(a, b);
    EXPECT_EQ(ops.empty(), la == lb);
    std::vector<std::string> got;
    int64_t next = 1;  // next line of a to copy
    for (const Op& o : ops) {
      SCOPED_TRACE(show(o));
      ASSERT_EQ(o.Kind, opKind(o.AC, o.BC));
      ASSERT_GE(o.A1, next);
      for (; next < o.A1; ++next) {
        got.push_back(la[next - 1]);
      }
      ASSERT_EQ(o.B1, std::ssize(got) + 1);
      for (int64_t k = 0; k < o.BC; ++k) {
        got.push_back(lb[o.B1 - 1 + k]);
      }
      next = o.A1 + o.AC;
      ASSERT_LE(next, std::ssize(la) + 1);
    }
    for (; next <= std::ssize(la); ++next) {
      got.push_back(la[next - 1]);
    }
    EXPECT_EQ(got, lb);
  }
}

// The engine written as plainly as it reads: node maps, tables of rows,
// recursion, every line key of every unit, pending lists flushed at each
// match. Slow and obvious, so that comparing the real engine against it on
// many inputs catches a fault in any of the real one's shortcuts. `tally`
// records which paths ran, so the generators below can be shown to reach
// them.
struct tally {
  int64_t patienceSplits = 0;
  int maxSplitDepth = -1;
  int64_t cutAtDepthLimit = 0;
  int64_t positionalPairs = 0;
  int64_t tablePairs = 0;
  std::string flushKinds{};  // one letter per op made by a flush
  int64_t largestRefinedRun = 0;
  int64_t pairRunsTooLong = 0;
};

std::vector<edit> plainLcs(const std::vector<Unit>& a,
                           const std::vector<Unit>& b, int64_t a0, int64_t a1,
                           int64_t b0, int64_t b1) {
  const int64_t n = a1 - a0;
  const int64_t m = b1 - b0;
  std::vector<std::vector<int32_t>> dp(n + 1, std::vector<int32_t>(m + 1, 0));
  for (int64_t i = n - 1; i >= 0; --i) {
    for (int64_t j = m - 1; j >= 0; --j) {
      if (a[a0 + i].key == b[b0 + j].key) {
        dp[i][j] = dp[i + 1][j + 1] + 1;
      } else {
        dp[i][j] = std::max(dp[i + 1][j], dp[i][j + 1]);
      }
    }
  }
  std::vector<edit> out;
  int64_t i = 0;
  int64_t j = 0;
  while (i < n && j < m) {
    if (a[a0 + i].key == b[b0 + j].key) {
      out.push_back({'e', a0 + i, a0 + i + 1, b0 + j, b0 + j + 1});
      ++i;
      ++j;
    } else if (dp[i + 1][j] >= dp[i][j + 1]) {
      out.push_back({'d', a0 + i, a0 + i + 1, b0 + j, b0 + j});
      ++i;
    } else {
      out.push_back({'a', a0 + i, a0 + i, b0 + j, b0 + j + 1});
      ++j;
    }
  }
  for (; i < n; ++i) {
    out.push_back({'d', a0 + i, a0 + i + 1, b1, b1});
  }
  for (; j < m; ++j) {
    out.push_back({'a', a1, a1, b0 + j, b0 + j + 1});
  }
  return out;
}

std::vector<anchor> plainAnchors(const std::vector<Unit>& a,
                                 const std::vector<Unit>& b, int64_t a0,
                                 int64_t a1, int64_t b0, int64_t b1) {
  std::unordered_map<uint64_t, int64_t> countA;
  std::unordered_map<uint64_t, int64_t> countB;
  std::unordered_map<uint64_t, int64_t> posB;
  for (int64_t i = a0; i < a1; ++i) {
    ++countA[a[i].key];
  }
  for (int64_t j = b0; j < b1; ++j) {
    ++countB[b[j].key];
  }
  auto once = [&](uint64_t key) {
    return countA.contains(key) && countA.at(key) == 1 &&
           countB.contains(key) && countB.at(key) == 1;
  };
  for (int64_t j = b0; j < b1; ++j) {
    if (once(b[j].key)) {
      posB[b[j].key] = j;
    }
  }
  std::vector<anchor> cand;
  for (int64_t i = a0; i < a1; ++i) {
    if (once(a[i].key) && posB.contains(a[i].key)) {
      cand.push_back({i, posB.at(a[i].key)});
    }
  }
  if (cand.empty()) {
    return {};
  }
  std::vector<int64_t> tails;
  std::vector<int64_t> prev(cand.size(), -1);
  for (int64_t c = 0; c < std::ssize(cand); ++c) {
    int64_t lo = 0;
    int64_t hi = std::ssize(tails);
    while (lo < hi) {
      const int64_t mid = (lo + hi) / 2;
      if (cand[tails[mid]].bi < cand[c].bi) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    if (lo > 0) {
      prev[c] = tails[lo - 1];
    }
    if (lo == std::ssize(tails)) {
      tails.push_back(c);
    } else {
      tails[lo] = c;
    }
  }
  std::vector<anchor> out;
  for (int64_t c = tails.back(); c != -1; c = prev[c]) {
    out.push_back(cand[c]);
  }
  std::reverse(out.begin(), out.end());
  return out;
}

struct plainAligner {
  const std::vector<Unit>& a;
  const std::vector<Unit>& b;
  std::vector<edit>& out;
  tally& seen;
};

void plainRec(const plainAligner& s, int64_t a0, int64_t a1, int64_t b0,
              int64_t b1, int depth) {
  while (a0 < a1 && b0 < b1 && s.a[a0].key == s.b[b0].key) {
    s.out.push_back({'e', a0, a0 + 1, b0, b0 + 1});
    ++a0;
    ++b0;
  }
  int64_t sA = a1;
  int64_t sB = b1;
  while (a0 < sA && b0 < sB && s.a[sA - 1].key == s.b[sB - 1].key) {
    --sA;
    --sB;
  }
  if (a0 == sA && b0 == sB) {
    // Both empty: nothing to add.
  } else if (a0 == sA) {
    s.out.push_back({'a', a0, a0, b0, sB});
  } else if (b0 == sB) {
    s.out.push_back({'d', a0, sA, b0, b0});
  } else if (sA - a0 <= 400 && sB - b0 <= 400) {
    for (const edit& e : plainLcs(s.a, s.b, a0, sA, b0, sB)) {
      s.out.push_back(e);
    }
  } else if (depth < 64) {
    const std::vector<anchor> anchors = plainAnchors(s.a, s.b, a0, sA, b0, sB);
    if (anchors.empty()) {
      s.out.push_back({'c', a0, sA, b0, sB});
    } else {
      ++s.seen.patienceSplits;
      s.seen.maxSplitDepth = std::max(s.seen.maxSplitDepth, depth);
      int64_t pa = a0;
      int64_t pb = b0;
      for (const anchor& an : anchors) {
        plainRec(s, pa, an.ai, pb, an.bi, depth + 1);
        s.out.push_back({'e', an.ai, an.ai + 1, an.bi, an.bi + 1});
        pa = an.ai + 1;
        pb = an.bi + 1;
      }
      plainRec(s, pa, sA, pb, sB, depth + 1);
    }
  } else {
    ++s.seen.cutAtDepthLimit;
    s.out.push_back({'c', a0, sA, b0, sB});
  }
  for (int64_t x = sA, y = sB; x < a1; ++x, ++y) {
    s.out.push_back({'e', x, x + 1, y, y + 1});
  }
}

std::vector<edit> plainDiffUnits(const std::vector<Unit>& a,
                                 const std::vector<Unit>& b, tally& seen) {
  std::vector<edit> out;
  plainRec(plainAligner{a, b, out, seen}, 0, std::ssize(a), 0, std::ssize(b),
           0);
  return out;
}

struct plainLineKeys {
  std::vector<std::string> keys{};
  std::vector<int64_t> lines{};
};

plainLineKeys plainUnitLineKeys(const File& f, const Unit& u) {
  const int64_t first = u.StartLine;
  const int64_t last = std::max(u.EndLine, first);
  std::unordered_map<int64_t, std::vector<std::string_view>> perLine;
  perLine.reserve(last - first + 1);
  for (int64_t i = u.TokStart; i < u.TokEnd && i < std::ssize(f.Tokens); ++i) {
    perLine[f.Tokens[i].line].push_back(f.Tokens[i].text);
  }
  plainLineKeys out;
  for (int64_t n = first; n <= last; ++n) {
    std::string key;
    if (perLine.contains(n)) {
      const std::vector<std::string_view>& texts = perLine.at(n);
      for (size_t k = 0; k < texts.size(); ++k) {
        if (k > 0) {
          key += '\x1F';
        }
        key += texts[k];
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

struct plainWalk {
  std::vector<Op> out{};
  std::vector<int64_t> pendA{};
  std::vector<int64_t> pendB{};
  int64_t anchorA = 0;
  int64_t anchorB = 0;
};

void plainFlush(plainWalk& w, tally& seen) {
  if (w.pendA.empty() && w.pendB.empty()) {
    return;
  }
  const auto blkA = plainLineBlocks(w.pendA);
  const auto blkB = plainLineBlocks(w.pendB);
  for (size_t k = 0; k < blkA.size() || k < blkB.size(); ++k) {
    Op op;
    if (k < blkA.size()) {
      op.A1 = blkA[k].first;
      op.AC = blkA[k].second - blkA[k].first + 1;
    } else {
      op.A1 = w.anchorA + 1;
      op.AC = 0;
    }
    if (k < blkB.size()) {
      op.B1 = blkB[k].first;
      op.BC = blkB[k].second - blkB[k].first + 1;
    } else {
      op.B1 = w.anchorB + 1;
      op.BC = 0;
    }
    op.Kind = op.AC > 0 && op.BC > 0 ? 'c' : op.AC > 0 ? 'd' : 'a';
    w.out.push_back(op);
    seen.flushKinds += op.Kind;
  }
  w.pendA.clear();
  w.pendB.clear();
}

std::optional<std::vector<Op>> plainRefineUnitPair(const File& a, const File& b,
                                                   int64_t ai, int64_t bi,
                                                   tally& seen) {
  const plainLineKeys ka = plainUnitLineKeys(a, a.Units[ai]);
  const plainLineKeys kb = plainUnitLineKeys(b, b.Units[bi]);
  if (ka.keys.empty() || kb.keys.empty()) {
    return std::nullopt;
  }
  const int64_t na = std::ssize(ka.keys);
  const int64_t nb = std::ssize(kb.keys);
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
      out.push_back({'c', ka.lines[i], ka.lines[j] - ka.lines[i] + 1,
                     kb.lines[i], kb.lines[j] - kb.lines[i] + 1});
      i = j + 1;
    }
    if (out.empty()) {
      return std::nullopt;
    }
    ++seen.positionalPairs;
    return out;
  }
  // The one departure from the plain method, as the real code documents:
  // a table over the budget is not built and the pair is not refined.
  if ((na + 1) * (nb + 1) > refineTableBudget) {
    return std::nullopt;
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
  plainWalk w{.anchorA = ka.lines[0] - 1, .anchorB = kb.lines[0] - 1};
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
  if (w.out.empty()) {
    return std::nullopt;
  }
  ++seen.tablePairs;
  return w.out;
}

std::optional<std::vector<Op>> plainRefineRun(const File& a, const File& b,
                                              int64_t a1, int64_t a2,
                                              int64_t b1, tally& seen) {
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

std::pair<int64_t, int64_t> plainLineRange(const File& f, int64_t i1,
                                           int64_t i2) {
  if (i2 > i1) {
    const int64_t first = f.Units[i1].StartLine;
    int64_t last = f.Units[i2 - 1].EndLine;
    if (last < first) {
      last = first;
    }
    return {first, last - first + 1};
  }
  int64_t anchorLine = 0;
  if (i1 > 0 && i1 - 1 < std::ssize(f.Units)) {
    anchorLine = f.Units[i1 - 1].EndLine;
  }
  return {anchorLine + 1, 0};
}

std::vector<Op> plainDiffFiles(const File& a, const File& b, tally& seen) {
  const std::vector<edit> edits = plainDiffUnits(a.Units, b.Units, seen);
  std::vector<Op> out;
  size_t k = 0;
  while (k < edits.size()) {
    if (edits[k].kind == 'e') {
      ++k;
      continue;
    }
    const int64_t a1 = edits[k].a1;
    const int64_t b1 = edits[k].b1;
    int64_t a2 = edits[k].a2;
    int64_t b2 = edits[k].b2;
    for (++k; k < edits.size() && edits[k].kind != 'e'; ++k) {
      a2 = std::max(a2, edits[k].a2);
      b2 = std::max(b2, edits[k].b2);
    }
    if (b2 - b1 == a2 - a1 && a2 > a1) {
      if (a2 - a1 > 200) {
        ++seen.pairRunsTooLong;
      } else if (std::optional<std::vector<Op>> r =
                     plainRefineRun(a, b, a1, a2, b1, seen)) {
        seen.largestRefinedRun = std::max(seen.largestRefinedRun, a2 - a1);
        out.insert(out.end(), r->begin(), r->end());
        continue;
      }
    }
    const auto [fa, ca] = plainLineRange(a, a1, a2);
    const auto [fb, cb] = plainLineRange(b, b1, b2);
    out.push_back({ca > 0 && cb > 0 ? 'c'
                   : ca > 0         ? 'd'
                                    : 'a',
                   fa, ca, fb, cb});
  }
  // Joining changes that share a line is a separate, last step; its own
  // cases are in Diff.MergeShared.
  return mergeShared(out);
}

TEST(Diff, MergeShared) {
  struct tc {
    std::string name;
    std::vector<Op> ops;
    std::vector<Op> want;
  };
  const std::vector<tc> cases = {
      {"two statements on one line, both changed",
       {{'c', 2, 1, 2, 1}, {'c', 2, 1, 2, 1}},
       {{'c', 2, 1, 2, 1}}},
      {"shared on the first side only",
       {{'c', 2, 1, 2, 1}, {'c', 2, 1, 3, 1}},
       {{'c', 2, 1, 2, 2}}},
      {"the later one reaches further",
       {{'c', 5, 1, 5, 1}, {'c', 5, 3, 5, 1}},
       {{'c', 5, 3, 5, 1}}},
      {"an insertion next to a shared line takes its position",
       {{'c', 4, 1, 4, 1}, {'a', 5, 0, 4, 2}},
       {{'c', 4, 1, 4, 2}}},
      {"a deletion beside a change on the shared line",
       {{'d', 7, 1, 7, 0}, {'c', 7, 2, 7, 1}},
       {{'c', 7, 2, 7, 1}}},
      {"adjacent without a shared line stay apart",
       {{'c', 2, 1, 2, 1}, {'c', 3, 1, 3, 1}},
       {{'c', 2, 1, 2, 1}, {'c', 3, 1, 3, 1}}},
      {"a chain of three",
       {{'c', 1, 1, 1, 1}, {'c', 1, 2, 1, 1}, {'c', 2, 1, 1, 2}},
       {{'c', 1, 2, 1, 2}}},
      {"empty", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(show(mergeShared(c.ops)), show(c.want));
  }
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

std::vector<Unit> unitsOf(const std::vector<uint64_t>& keys) {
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
  };
  std::mt19937_64 rng(20240611);
  tally seen;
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
      const std::vector<Unit> a = unitsOf(ka);
      const std::vector<Unit> b = unitsOf(kb);
      const std::vector<edit> got = diffUnits(a, b);
      expectValidScript(got, a, b);
      EXPECT_EQ(firstDifference(show(got), show(plainDiffUnits(a, b, seen))),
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
    EXPECT_EQ(firstDifference(show(diffUnits(a, b)),
                              show(plainDiffUnits(a, b, seen))),
              "");
  }
  EXPECT_GT(seen.cutAtDepthLimit, 0);
}

// A statement as its lines, each line as its token texts; a line without
// tokens is blank or holds only a comment.
using stmt = std::vector<std::vector<std::string>>;

std::string randomToken(std::mt19937_64& rng, uint64_t vocabulary) {
  constexpr std::string_view common[] = {"a", "b", ";", "(", ")", "x"};
  const uint64_t k = pick(rng, vocabulary);
  return k < std::size(common) ? std::string(common[k])
                               : "n" + std::to_string(k);
}

std::vector<std::string> randomLine(std::mt19937_64& rng, uint64_t vocabulary) {
  std::vector<std::string> out(pick(rng, 4) == 0 ? 0 : 1 + pick(rng, 3));
  for (std::string& t : out) {
    t = randomToken(rng, vocabulary);
  }
  return out;
}

// As a splitter makes them, tokens stand on the first and the last line.
stmt randomStmt(std::mt19937_64& rng, uint64_t vocabulary) {
  stmt out(1 + pick(rng, pick(rng, 3) == 0 ? 8 : 3));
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

// One line's tokens renamed and one more added to it, or a line added,
// dropped, blanked or rewrapped into the next: most lines stay as they were.
stmt mutateStmt(std::mt19937_64& rng, stmt s, uint64_t vocabulary) {
  const size_t at = pick(rng, s.size());
  switch (pick(rng, 6)) {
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
    default:
      s[at].push_back("");
      for (std::string& t : s[at]) {
        t += "'";
      }
  }
  return s;
}

// A mutation that changes the token texts, and so the unit's key: blank
// lines and rewrapping alone leave the unit equal.
stmt changedStmt(std::mt19937_64& rng, const stmt& s, uint64_t vocabulary) {
  auto texts = [](const stmt& x) {
    std::vector<std::string> out;
    for (const std::vector<std::string>& l : x) {
      out.insert(out.end(), l.begin(), l.end());
    }
    return out;
  };
  stmt out = mutateStmt(rng, s, vocabulary);
  while (texts(out) == texts(s)) {
    out = mutateStmt(rng, out, vocabulary);
  }
  return out;
}

// How the statements land on lines, and whether the units then get the
// fields no splitter makes but a caller might pass.
struct layoutRule {
  int sharePct = 0;  // starts on the line where the previous unit ends
  int gapMax = 0;    // blank lines between units
  bool hostile = false;
};

void layOut(File& f, const std::vector<stmt>& units, std::mt19937_64& rng,
            const layoutRule& rule) {
  int64_t prevEnd = 0;
  for (const stmt& s : units) {
    const bool share =
        prevEnd > 0 && static_cast<int>(pick(rng, 100)) < rule.sharePct;
    const int64_t start =
        share ? prevEnd
              : prevEnd + 1 + static_cast<int64_t>(pick(rng, rule.gapMax + 1));
    Unit u{.key = fnvBasis,
           .StartLine = start,
           .EndLine = start + std::ssize(s) - 1,
           .TokStart = std::ssize(f.Tokens)};
    for (int64_t k = 0; k < std::ssize(s); ++k) {
      for (const std::string& t : s[k]) {
        f.Rewritten.push_back(t);
        f.Tokens.push_back({.text = f.Rewritten.back(), .line = start + k});
        u.key = fnvText(u.key, t);
      }
    }
    u.TokEnd = std::ssize(f.Tokens);
    u.Tokens = u.TokEnd - u.TokStart;
    prevEnd = u.EndLine;
    if (rule.hostile && pick(rng, 8) == 0) {
      switch (pick(rng, 5)) {
        case 0:
          u.EndLine = u.StartLine - 1 - static_cast<int64_t>(pick(rng, 3));
          break;
        case 1:
          if (u.TokEnd > u.TokStart) {
            f.Tokens[u.TokStart + pick(rng, u.Tokens)].line =
                pick(rng, 2) == 0 ? u.StartLine - 1 : u.EndLine + 1;
          }
          break;
        case 2:
          // A line whose only text is empty keys like a line without any.
          if (u.TokEnd > u.TokStart) {
            f.Tokens[u.TokStart + pick(rng, u.Tokens)].text = {};
          }
          break;
        case 3:
          u.TokEnd += 1 + static_cast<int64_t>(pick(rng, 3));
          break;
        default:
          u.TokStart = u.TokEnd + 1;
      }
    }
    f.Units.push_back(u);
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
    layoutRule layout;
  };
  constexpr uint64_t wide = 1'000'000'000;
  const Case cases[] = {
      {"few units, few tokens", 400, 0, 10, 8, 20, 0, {20, 2, false}},
      {"few units, many tokens", 200, 0, 10, wide, 20, 0, {20, 2, false}},
      {"hostile fields", 300, 1, 10, 8, 20, 0, {30, 1, true}},
      {"around the table limit", 12, 390, 415, 40, 2, 0, {10, 1, false}},
      {"patience over units", 3, 1500, 2500, wide, 1, 0, {10, 1, false}},
      {"changed window", 40, 205, 230, wide, 0, -1, {25, 1, false}},
      {"200 changed units", 2, 200, 220, wide, 0, 200, {25, 1, false}},
      {"201 changed units", 2, 201, 220, wide, 0, 201, {25, 1, false}},
  };
  std::mt19937_64 rng(77031);
  tally seen;
  for (const Case& c : cases) {
    for (int round = 0; round < c.rounds; ++round) {
      SCOPED_TRACE(::testing::Message() << c.name << ", round " << round);
      const int64_t n =
          c.nMin + static_cast<int64_t>(
                       pick(rng, static_cast<uint64_t>(c.nMax - c.nMin + 1)));
      std::vector<stmt> sa;
      for (int64_t k = 0; k < n; ++k) {
        sa.push_back(randomStmt(rng, c.vocabulary));
      }
      const int64_t len =
          c.window >= 0 ? c.window : 1 + static_cast<int64_t>(pick(rng, 201));
      const int64_t from = static_cast<int64_t>(pick(rng, n - len + 1));
      std::vector<stmt> sb;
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
      File a;
      File b;
      layOut(a, sa, rng, c.layout);
      layOut(b, sb, rng, c.layout);
      EXPECT_EQ(firstDifference(show(diffFiles(a, b)),
                                show(plainDiffFiles(a, b, seen))),
                "");
      // Pairs the runs do not reach, hostile fields included.
      for (int k = 0; k < 4 && !a.Units.empty() && !b.Units.empty(); ++k) {
        const int64_t ai = static_cast<int64_t>(pick(rng, a.Units.size()));
        const int64_t bi = static_cast<int64_t>(pick(rng, b.Units.size()));
        SCOPED_TRACE(::testing::Message() << "pair " << ai << ", " << bi);
        EXPECT_EQ(show(refineUnitPair(a, b, ai, bi)),
                  show(plainRefineUnitPair(a, b, ai, bi, seen)));
      }
    }
  }
  // The inputs above must have reached every refinement path.
  EXPECT_GT(seen.positionalPairs, 100);
  EXPECT_GT(seen.tablePairs, 100);
  for (char kind : {'a', 'd', 'c'}) {
    EXPECT_NE(seen.flushKinds.find(kind), std::string::npos) << kind;
  }
  EXPECT_EQ(seen.largestRefinedRun, 200);
  EXPECT_GT(seen.pairRunsTooLong, 0);
  EXPECT_GT(seen.patienceSplits, 0);
}

}  // namespace
}  // namespace skein
