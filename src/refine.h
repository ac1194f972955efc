// Line refinement: narrows a changed pair of units down to the lines that
// really differ, comparing per-line keys that a Verilog-aware module builds
// from each unit's own tokens (so white space and dropped comments still do
// not count). Sees line keys and changes only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ops.h"

namespace skein {

// The key of one line of a unit that holds at least one of its tokens.
struct KeyedLine {
  int64_t line = 0;
  std::string key{};
};

// Lines [first, last] that lie between two units of a run and belong to
// neither (blank or comment lines).
struct LineGap {
  int64_t first = 0;
  int64_t last = 0;
};

// A unit's lines: `first` to `first + count - 1`, every one of them with
// the empty key except those listed in `lines` (ascending). For a run of
// units, `gaps` (ascending) holds the lines between them, which are no
// lines of the run.
struct LineKeys {
  int64_t first = 0;
  int64_t count = 0;
  std::vector<KeyedLine> lines{};
  std::vector<LineGap> gaps{};
};

// Runs with more unit pairs than this are never refined: they stay one
// change.
inline constexpr int64_t refineRunLimit = 200;

// Pairs whose line-level table would hold more than this many 32-bit counts
// (32 MB, about 2900 x 2900 lines, far beyond any real statement) are not
// refined; the run then gets its single unrefined change. The check uses
// the line counts only, before any key is compared.
inline constexpr int64_t refineTableBudget = int64_t{1} << 23;

// Whether a pair of units with these line counts is over the budget: only
// then is it decided without looking at keys.
bool overBudget(int64_t na, int64_t nb);

// The changed lines of one unit against its partner, or nothing when the
// pair cannot be refined (no differing line, or a table over budget). A
// change lists ac + bc lines; the ops of a pair list their sum.
// Different line counts take a longest-common-subsequence alignment of the
// line keys (a line-level table, at most refineTableBudget counts). Equal
// line counts are compared offset by offset, and that result stands unless
// the alignment, within the same budget, lists strictly fewer lines; then
// the alignment is returned. Over the budget the offset comparison stands.
// Cost: with equal counts the offset comparison visits only the lines with
// keys, and the table is added only when two or more offsets differ.
std::optional<std::vector<Op>> refinePair(const LineKeys& a, const LineKeys& b);

// Runs of units spanning more lines than this on either side are not
// narrowed as one: their keys would copy much of a large input, and a run
// that long is no statement a reviewer reads line by line.
inline constexpr int64_t narrowLineLimit = int64_t{1} << 18;

// The changed lines of a run of units against its partner run, from the
// keys of all their lines taken together (see runLineKeys), whatever the
// number of units on each side: the lines both begin and end with are
// passed over, and the lines between are aligned as refinePair aligns a
// pair (equal line counts by offset unless aligning lists fewer lines).
// The gaps between units are neither aligned nor listed, as lines outside
// a unit never are, and no change spans one.
// Nothing when no line differs, or when the lines between are over the
// table budget and their counts differ.
std::optional<std::vector<Op>> narrowRun(const LineKeys& a, const LineKeys& b);

}  // namespace skein
