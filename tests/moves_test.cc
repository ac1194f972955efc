#include "moves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "compare.h"
#include "properties.h"

namespace skein {
namespace {

// One unit a line; a unit's key is its text, so texts and keys agree
// unless a case says that two keys collide.
std::vector<Unit> unitsOf(const std::vector<uint64_t>& keys) {
  std::vector<Unit> out;
  for (int64_t k = 0; k < std::ssize(keys); ++k) {
    const auto line = static_cast<uint32_t>(k + 1);
    out.push_back({.key = keys[k], .startLine = line, .endLine = line});
  }
  return out;
}

Op change(int64_t a1, int64_t ac, int64_t b1, int64_t bc, UnitRange ua,
          UnitRange ub) {
  return {opKind(ac, bc), a1, ac, b1, bc, ua, ub};
}

bool sameMoves(const std::vector<Move>& xs, const std::vector<Move>& ys) {
  return std::equal(xs.begin(), xs.end(), ys.begin(), ys.end(),
                    [](const Move& x, const Move& y) {
                      return x.a1 == y.a1 && x.ac == y.ac && x.b1 == y.b1 &&
                             x.bc == y.bc;
                    });
}

std::string show(const std::vector<Move>& ms) {
  std::string s;
  for (const Move& m : ms) {
    s += "{" + std::to_string(m.a1) + "," + std::to_string(m.ac) + " -> " +
         std::to_string(m.b1) + "," + std::to_string(m.bc) + "} ";
  }
  return s;
}

TEST(Moves, PairsBlocksByKeyAndNamesHeavyOnes) {
  struct Case {
    std::string name;
    std::vector<uint64_t> a;
    std::vector<uint64_t> b;
    std::vector<Op> ops;
    std::vector<Move> want;
    std::vector<int64_t> byB;
    int64_t letters = 10;  // of every unit
    uint64_t collide = 0;  // a key whose units never compare equal
  };
  const Case cases[] = {
      {"a block of three moved down",
       {1, 2, 3, 4, 5, 6, 7},
       {1, 5, 6, 2, 3, 4, 7},
       {change(2, 3, 2, 0, {1, 4}, {1, 1}), change(7, 0, 4, 3, {6, 6}, {3, 6})},
       {{2, 3, 4, 3}},
       {0}},
      // Below the weight a block is not named, its lines stay removed.
      {"a light block",
       {1, 2, 3, 4, 5},
       {1, 4, 2, 3, 5},
       {change(2, 2, 2, 0, {1, 3}, {1, 1}), change(5, 0, 3, 2, {4, 4}, {2, 4})},
       {},
       {},
       9},
      {"a block of one heavy enough",
       {1, 2, 3, 4},
       {1, 3, 2, 4},
       {change(2, 1, 2, 0, {1, 2}, {1, 1}), change(4, 0, 3, 1, {3, 3}, {2, 3})},
       {{2, 1, 3, 1}},
       {0},
       20},
      // A repeated statement goes with the unique one beside it, not to
      // the first of its key in file order.
      {"repeated neighbour follows the anchor",
       {1, 2, 9, 3, 4},
       {1, 9, 3, 4, 2, 9},
       {change(2, 2, 2, 0, {1, 3}, {1, 1}), change(4, 0, 2, 1, {3, 3}, {1, 2}),
        change(6, 0, 5, 2, {5, 5}, {4, 6})},
       {{2, 2, 5, 2}},
       {0}},
      // Without a unique key the rest pair in file order.
      {"repeated blocks in file order",
       {8, 9, 8, 9, 1},
       {1, 8, 9, 8, 9},
       {change(1, 4, 1, 0, {0, 4}, {0, 0}), change(6, 0, 2, 4, {5, 5}, {1, 5})},
       {{1, 4, 2, 4}},
       {0}},
      // Two blocks next to each other in the first file, gone to two
      // places: two moves, listed by the second file's lines in reverse.
      {"two blocks apart",
       {1, 2, 3, 4, 5, 6, 7},
       {1, 6, 4, 5, 7, 2, 3},
       {change(2, 4, 2, 0, {1, 5}, {1, 1}), change(7, 0, 3, 2, {6, 6}, {2, 4}),
        change(8, 0, 6, 2, {7, 7}, {5, 7})},
       {{2, 2, 6, 2}, {4, 2, 3, 2}},
       {1, 0}},
      // Keys alike, texts not: no pair.
      {"colliding keys",
       {1, 2, 3, 4, 5},
       {1, 4, 2, 3, 5},
       {change(2, 2, 2, 0, {1, 3}, {1, 1}), change(5, 0, 3, 2, {4, 4}, {2, 4})},
       {},
       {},
       10,
       2},
      // A unit whose lines the change lists only in part cannot move.
      {"part of a unit listed",
       {1, 2, 3, 4, 5},
       {1, 4, 2, 3, 5},
       {change(2, 1, 2, 0, {1, 3}, {1, 1}), change(5, 0, 3, 2, {4, 4}, {2, 4})},
       {},
       {}},
      // A pair refined statement by statement gives a change a statement;
      // changes that follow on from each other hold one block.
      {"a block over two changes",
       {1, 2, 3, 4, 5, 6, 7},
       {1, 4, 5, 6, 2, 3, 7},
       {change(2, 1, 2, 0, {1, 3}, {1, 1}), change(3, 1, 2, 0, {1, 3}, {1, 1}),
        change(7, 0, 5, 2, {6, 6}, {4, 6})},
       {{2, 2, 5, 2}},
       {0}},
      // A line left between them (a comment both files hold) parts two
      // changes: two blocks, too light alone.
      {"a line between",
       {1, 2, 3, 4, 5, 6, 7},
       {1, 4, 5, 6, 2, 3, 7},
       {change(2, 1, 2, 0, {1, 3}, {1, 1}), change(4, 1, 3, 0, {1, 3}, {1, 1}),
        change(8, 0, 5, 2, {6, 6}, {4, 6})},
       {},
       {}},
      {"nothing added",
       {1, 2, 3},
       {1},
       {change(2, 2, 2, 0, {1, 3}, {1, 1})},
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Unit> ua = unitsOf(c.a);
    std::vector<Unit> ub = unitsOf(c.b);
    // In "part of a unit listed" the unit of key 2 runs over lines 2 and
    // 3 of the first file; elsewhere each unit holds one line.
    std::vector<Unit> uaLaidOut = ua;
    if (c.name == "part of a unit listed") uaLaidOut[1].endLine = 3;
    // In "a line between" line 3 of the first file holds no unit.
    if (c.name == "a line between") {
      for (size_t k = 2; k < uaLaidOut.size(); ++k) {
        ++uaLaidOut[k].startLine;
        ++uaLaidOut[k].endLine;
      }
    }
    int64_t calls = 0;
    const SamePair same = [&](int64_t i, int64_t j) {
      ++calls;
      return uaLaidOut[i].key == ub[j].key && ub[j].key != c.collide;
    };
    const UnitWeight weight = [&](int64_t, int64_t) { return c.letters; };
    const Moves got = findMoves(c.ops, uaLaidOut, ub, same, weight);
    EXPECT_TRUE(sameMoves(got.moves, c.want)) << show(got.moves);
    EXPECT_EQ(got.byB, c.byB);
    EXPECT_LE(calls, 3 * std::ssize(c.a));
  }
}

// Half a file of a few repeated statements moved: one block, whole, each
// unit compared a few times at most.
TEST(Moves, RepeatedKeysMoveWhole) {
  constexpr int64_t n = 20000;
  std::vector<uint64_t> a(n);
  std::vector<uint64_t> b(n);
  for (int64_t k = 0; k < n; ++k) a[k] = b[k] = 100 + k % 4;
  // The first half of the first file moved after the second half, with a
  // unique statement at each end so the alignment has something to keep.
  a.insert(a.begin(), 1);
  a.push_back(2);
  b = {1};
  for (int64_t k = n / 2; k < n; ++k) b.push_back(100 + k % 4);
  b.push_back(7);
  for (int64_t k = 0; k < n / 2; ++k) b.push_back(100 + k % 4);
  b.push_back(2);
  const std::vector<Unit> ua = unitsOf(a);
  const std::vector<Unit> ub = unitsOf(b);
  const std::vector<Op> ops = {change(2, n / 2, 2, 0, {1, 1 + n / 2}, {1, 1}),
                               change(2 + n, 0, 2 + n / 2, 1 + n / 2,
                                      {1 + n, 1 + n}, {1 + n / 2, 2 + n})};
  int64_t calls = 0;
  const SamePair same = [&](int64_t i, int64_t j) {
    ++calls;
    return ua[i].key == ub[j].key;
  };
  const Moves got =
      findMoves(ops, ua, ub, same, [](int64_t, int64_t) { return int64_t{3}; });
  const std::vector<Move> want = {{2, n / 2, 3 + n / 2, n / 2}};
  EXPECT_TRUE(sameMoves(got.moves, want)) << show(got.moves);
  EXPECT_LE(calls, 3 * n);
}

// A statement of `n` laid out on one or more lines: heavy ones (an
// instance, an assignment with long names) and light ones.
std::string movable(int64_t n, std::mt19937& rng) {
  const std::string k = std::to_string(n);
  switch (rng() % 5) {
    case 0:
      return "  assign q" + k + " = 1;\n";
    case 1:
      return "  cell_" + k + " u_" + k + " (.a(n" + k + "),\n    .y(m" + k +
             "));\n";
    case 2:
      return "  assign w_" + k + " = x_" + k + " | y_" + k + "; // note " + k +
             "\n";
    default:
      return "  assign net_" + k + " = a_" + k + " & b_" + k + ";\n";
  }
}

// Generated files with runs of statements moved: every listing of the
// comparison keeps the properties the fuzz target checks (fuzz/properties.h,
// option bit 128): the moves lie on removed and added lines, each listing
// is the one without moves but for the notes, the unified and context
// headers name each move once at each end, and the hunks still apply. The
// option bits and the layout change from round to round.
TEST(Moves, GeneratedMovesKeepTheListingProperties) {
  std::mt19937 rng(20261220);
  int64_t withMoves = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> a;
    const int64_t n = 20 + static_cast<int64_t>(rng() % 60);
    for (int64_t k = 0; k < n; ++k) a.push_back(movable(k, rng));
    std::vector<std::string> b = a;
    for (int moves = 1 + static_cast<int>(rng() % 3); moves > 0; --moves) {
      const size_t len = 1 + rng() % 5;
      const size_t from = rng() % (b.size() - len);
      std::vector<std::string> run(b.begin() + static_cast<long>(from),
                                   b.begin() + static_cast<long>(from + len));
      b.erase(b.begin() + static_cast<long>(from),
              b.begin() + static_cast<long>(from + len));
      const size_t to = rng() % (b.size() + 1);
      b.insert(b.begin() + static_cast<long>(to), run.begin(), run.end());
    }
    if (rng() % 2 == 0) b[rng() % b.size()] = movable(n + round, rng);
    std::string fa = "module m;\n";
    std::string fb = "module m;\n";
    for (const std::string& st : a) fa += st;
    for (const std::string& st : b) fb += st;
    fa += "endmodule\n";
    fb += "endmodule\n";
    // Moves, with any of ignore case, show comments, text mode, suppress
    // common lines and rtl; context 0 to 4; widths from 20 to 160.
    const auto bits =
        static_cast<unsigned char>(128 | (rng() % 16) | (rng() % 2) * 32);
    const auto context = static_cast<char>(rng() % 5);
    const auto width = static_cast<char>(19 + rng() % 141);
    const std::string in =
        std::string{static_cast<char>(bits), context, width} + fa + '\xFF' + fb;
    SCOPED_TRACE("round " + std::to_string(round) + " bits " +
                 std::to_string(bits) + "\n" + fa + "---\n" + fb);
    EXPECT_EQ(fuzz::diffFaults(in), "");
    File x;
    File y;
    fuzz::fill(x, fa, "a.v");
    fuzz::fill(y, fb, "b.v");
    const Result<Comparison> c =
        compareFiles(x, y, {.text = (bits & 4) != 0, .moves = true});
    ASSERT_FALSE(c.err);
    withMoves += c.value.moves.moves.empty() ? 0 : 1;
  }
  // Most rounds must have named moves for the properties to bite.
  EXPECT_GT(withMoves, 150);
}

}  // namespace
}  // namespace skein
