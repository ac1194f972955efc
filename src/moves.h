// Moved code: a run of units that the change list removes in one place and
// adds, the same units in the same order, in another. The listings still
// show such a run as removed and added lines, so that they stay patches;
// what is found here only names the two ends to each other. Sees units,
// lines and changes only: whether two units are the same and how much a
// unit weighs are the caller's to say.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "diff.h"
#include "ops.h"
#include "unit.h"

namespace skein {

// One moved block: lines [a1, a1 + ac) of the first file, every one of
// them removed, are the same units as lines [b1, b1 + bc) of the second,
// every one of them added. Both counts are at least 1.
struct Move {
  int64_t a1 = 0;
  int64_t ac = 0;
  int64_t b1 = 0;
  int64_t bc = 0;
  int64_t units = 0;  // the units of the block, as many on either side
};

// The moves of one comparison, ascending by their first-file lines, and
// the same moves ascending by their second-file lines, as indices into
// `moves`. On either side both the first and the last lines of the blocks
// ascend; two blocks share a line only where two statements on one line
// end the one and start the other.
struct Moves {
  std::vector<Move> moves{};
  std::vector<int64_t> byB{};
};

// The letters and digits of unit i of the first sequence as it compares,
// counted up to `enough` (a count past it may stop there).
using UnitWeight = std::function<int64_t(int64_t i, int64_t enough)>;

// A block counts as moved only when its units hold at least this many
// letters and digits together: a lone "end", "endcase" or "x = 0;" moved
// is noise, not a move worth naming.
inline constexpr int64_t moveMinimum = 20;

// The moves among `ops` (as compareUnits gives them, in file order, each
// with its run of units) over the units `a` and `b` they came from. A
// unit takes part when it is in a run and every one of its lines is
// removed (first file) or added (second file) by one change. The two
// sides' units are paired by a hash join on their keys, each pair confirmed
// by `same`: first the keys found once among the first file's units and
// once among the second's, then each such pair extended over equal
// neighbours on both sides, then the rest in file order, each to the
// earliest unpaired unit of its key and extended forward from there. A
// block is a longest run of pairs that are neighbours on both sides, with
// every line between them listed too (within changes that follow on from
// each other on each side); it is a move when `weight` finds
// moveMinimum letters and digits in it. Linear in the units of the runs
// and the changes of `ops`, plus the calls to `same` (a few a unit) and
// `weight` (up to moveMinimum letters a block).
Moves findMoves(const std::vector<Op>& ops, std::span<const Unit> a,
                std::span<const Unit> b, const SamePair& same,
                const UnitWeight& weight);

}  // namespace skein
