// The unit alignment and the change list: aligns the two files' unit
// sequences by key, confirms the pairs it found equal with a comparison the
// caller gives, groups the differences into runs, and measures runs in
// source lines. Sees units, lines and changes only; it knows no Verilog.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "file.h"
#include "ops.h"
#include "unit.h"

namespace skein {

enum class EditKind : char {
  Equal = 'e',   // equal pairs, one unit of each side per pair
  Add = 'a',     // units only in the second sequence
  Delete = 'd',  // units only in the first sequence
  Change = 'c',  // a range pair left unaligned (a side over 400 units)
};

// One step of the alignment, in unit indices, ranges half-open. An Equal
// step covers a stretch of equal pairs (a2 - a1 = b2 - b1 >= 1); an empty
// side of an Add or Delete sits where the other side's units belong.
struct Edit {
  EditKind kind = EditKind::Equal;
  int64_t a1 = 0;
  int64_t a2 = 0;
  int64_t b1 = 0;
  int64_t b2 = 0;
};

// The edit script: common prefix and suffix first, a longest-common-
// subsequence table for middles of at most 400 units a side (ties go to the
// delete), patience anchors (at most 64 nested splits) for larger ones: a
// split pairs the longest chain of keys found once on each side, and of
// equally long chains the one whose last anchor comes latest in the first
// sequence, then whose anchor before that does, and so on. The ranges
// cover both sequences in order; empty only when both are. Memory follows
// the number of steps, not of units.
std::vector<Edit> alignUnits(std::span<const Unit> a, std::span<const Unit> b);

// Whether unit i of the first sequence and unit j of the second compare
// equal. Equal keys only say that they may: different units can share a key.
using SamePair = std::function<bool(int64_t i, int64_t j)>;

// `script` (as alignUnits gives it) with every equal pair confirmed by
// `same`. A pair `same` rejects becomes a Delete of its first-sequence unit
// followed by an Add of its second-sequence unit, with Equal steps for the
// pairs before and after it; other steps stay as they are. The alignment
// around such a pair may then not be the shortest, but every Equal step
// holds only pairs that compare equal. Calls `same` once per equal pair, in
// order, but for the pairs that `sameRun` settles.
//
// sameRun(i, j, n), when given, may settle n pairs at once: true says that
// each pair (i + k, j + k), k < n, compares equal; false says nothing of
// any of them, and `same` is asked of each. Equal steps are offered to it
// in stretches of confirmRunPairs pairs (less at a step's end), so that one
// changed pair costs the pairs of its stretch alone.
using SameRun = std::function<bool(int64_t i, int64_t j, int64_t n)>;
inline constexpr int64_t confirmRunPairs = 256;
std::vector<Edit> confirmEqual(const std::vector<Edit>& script,
                               const SamePair& same,
                               const SameRun& sameRun = {});

// Appends step `e` to the script `out`: an Equal step that continues the
// Equal step before it joins that step, so that a script cut in pieces and
// put together again holds a step per change, as it did.
void appendStep(std::vector<Edit>& out, const Edit& e);

// The maximal stretches of non-equal steps, each as one range pair.
std::vector<Edit> changedRuns(const std::vector<Edit>& script);

// First line and number of lines of units [i1, i2); for an empty range the
// line after the unit before it (or 1) and a count of 0.
struct LineSpan {
  int64_t first = 0;
  int64_t count = 0;
};
LineSpan lineRange(std::span<const Unit> u, int64_t i1, int64_t i2);

// Widens each change over the equal units around its run that share one of
// its lines, together with their partners, wherever replacing the change's
// lines would otherwise drop such a statement or show it twice: when only
// one file's line holds it, or both do but laid out differently on that
// line. Changes must come in file order, each with its run (units of fa and
// fb); the result may overlap and goes through mergeShared.
std::vector<Op> widenOverShared(std::vector<Op> ops, const File& fa,
                                std::span<const Unit> a, const File& fb,
                                std::span<const Unit> b);

// Joins neighbouring changes that share a line on either side, or where the
// second would start before the first ends, into one over the union of
// their spans (an empty side counts as its position), so that no listing
// shows a line twice or goes backwards: two statements on one line that
// both changed give two such changes. Changes must come in run order.
std::vector<Op> mergeShared(const std::vector<Op>& ops);

}  // namespace skein
