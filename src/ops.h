// The pieces that the alignment, the refinement and the listings share: the
// change record and the longest-common-subsequence table with its walk.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace skein {

enum class OpKind : char { Add = 'a', Delete = 'd', Change = 'c' };

// A half-open range of unit indices.
struct UnitRange {
  int64_t first = 0;
  int64_t end = 0;
};

// One change in 1-based lines. An empty side keeps a position: for ac = 0
// the lines of the second file belong after line a1 - 1 of the first
// (likewise b1 for bc = 0). `unitsA` and `unitsB` are the run of changed
// units it comes from (everything outside them pairs up as equal), which
// is what a listing needs to cut the files where they agree.
struct Op {
  OpKind kind = OpKind::Change;
  int64_t a1 = 0;
  int64_t ac = 0;
  int64_t b1 = 0;
  int64_t bc = 0;
  UnitRange unitsA{};
  UnitRange unitsB{};
  // The run's changed lines found by comparing its statements line by line
  // (see refine.h), rather than the run's lines taken whole.
  bool narrowed = false;
};

// Change when both sides have lines, Delete when only the first does, Add
// otherwise.
OpKind opKind(int64_t ac, int64_t bc);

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

// Walks a table from lcsTable from the start: equal items are matched as
// soon as the walk meets them (`keep(i, j)`); otherwise the first sequence's
// item goes (`drop(i, j)`) when that keeps the longer rest, ties included,
// else the second's item comes (`take(i, j)`). Then the first sequence's
// leftovers go (j = m) and the second's come (i = n), in that order.
template <typename Same, typename Keep, typename Drop, typename Take>
void lcsWalk(int64_t n, int64_t m, const std::vector<int32_t>& dp, Same same,
             Keep keep, Drop drop, Take take) {
  const int64_t w = m + 1;
  int64_t i = 0;
  int64_t j = 0;
  while (i < n && j < m) {
    if (same(i, j)) {
      keep(i++, j++);
    } else if (dp[(i + 1) * w + j] >= dp[i * w + j + 1]) {
      drop(i++, j);
    } else {
      take(i, j++);
    }
  }
  for (; i < n; ++i) drop(i, m);
  for (; j < m; ++j) take(n, j);
}

}  // namespace skein
