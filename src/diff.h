// The difference engine: aligns the two files' unit sequences by key and
// turns the alignment into changes counted in source lines. Sees units,
// lines and ops only; it knows no Verilog.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "file.h"

namespace skein {

// One step of the alignment, in unit indices, ranges half-open.
// kind: 'e' one equal pair, 'a' units only in b, 'd' units only in a,
// 'c' a range pair left unaligned (one side holds more than 400 units).
struct edit {
  char kind = 'e';
  int64_t a1 = 0;
  int64_t a2 = 0;
  int64_t b1 = 0;
  int64_t b2 = 0;
};

// A pair of units whose key occurs exactly once in each range being split.
struct anchor {
  int64_t ai = 0;
  int64_t bi = 0;
};

// One change in 1-based lines. Kind is 'c' when AC > 0 and BC > 0, 'd' when
// only AC > 0, 'a' otherwise. An empty side keeps a position: for AC = 0 the
// lines of b belong after line A1 - 1 of a (likewise B1 for BC = 0).
struct Op {
  char Kind = 'c';
  int64_t A1 = 0;
  int64_t AC = 0;
  int64_t B1 = 0;
  int64_t BC = 0;
};

// The kind rule above.
char opKind(int64_t ac, int64_t bc);

// The edit script for whole sequences: common prefix and suffix first, a
// longest-common-subsequence table for middles of at most 400 units a side,
// patience anchors (at most 64 nested splits) for larger ones. Empty only
// when both are empty.
std::vector<edit> diffUnits(const std::vector<Unit>& a,
                            const std::vector<Unit>& b);

// Longest-common-subsequence lengths of two sequences of n and m items,
// filled from the end: cell i * (m + 1) + j holds the length for the
// suffixes from item i and item j, and row n and column m stay 0.
// `same(i, j)` tells whether item i of the first equals item j of the
// second. Allocates (n + 1) x (m + 1) counts; callers bound both.
template <typename Same>
std::vector<int32_t> lcsTable(int64_t n, int64_t m, Same same) {
  const int64_t w = m + 1;
  std::vector<int32_t> dp((n + 1) * w, 0);
  for (int64_t i = n - 1; i >= 0; --i) {
    for (int64_t j = m - 1; j >= 0; --j) {
      dp[i * w + j] = same(i, j)
                          ? dp[(i + 1) * w + j + 1] + 1
                          : std::max(dp[(i + 1) * w + j], dp[i * w + j + 1]);
    }
  }
  return dp;
}

// Table alignment of [a0, a1) against [b0, b1), absolute indices; ties go to
// the delete. Allocates (a1 - a0 + 1) x (b1 - b0 + 1) 32-bit counts, so the
// caller keeps both sides at most 400 units.
std::vector<edit> lcsEdits(const std::vector<Unit>& a,
                           const std::vector<Unit>& b, int64_t a0, int64_t a1,
                           int64_t b0, int64_t b1);

// The longest increasing chain of unique-on-both-sides key pairs, ascending
// in ai and bi; empty when there is none.
std::vector<anchor> patienceAnchors(const std::vector<Unit>& a,
                                    const std::vector<Unit>& b, int64_t a0,
                                    int64_t a1, int64_t b0, int64_t b1);

// First line and number of lines of units [i1, i2) of f; for an empty range
// (EndLine of unit i1 - 1, or 0, plus 1) and a count of 0.
struct lineSpan {
  int64_t first = 0;
  int64_t count = 0;
};
lineSpan lineRange(const File& f, int64_t i1, int64_t i2);

// Joins neighbouring ops that share a line on either side into one op over
// the union of their spans (an empty side counts as its position), so that
// no listing shows a line twice. Two statements on one line that both
// changed give two such ops. Ops must come in file order.
std::vector<Op> mergeShared(const std::vector<Op>& ops);

// The changes from a to b in file order; empty exactly when the two key
// sequences are identical. Runs with as many units on both sides (1 to 200)
// are narrowed to changed lines where refinement succeeds; changes that
// share a line are then joined by mergeShared.
std::vector<Op> diffFiles(const File& a, const File& b);

}  // namespace skein
