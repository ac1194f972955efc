#include "diff.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace
}  // namespace skein
