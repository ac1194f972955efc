// Line refinement: narrows a run of changed unit pairs down to the lines
// that really differ, comparing per-line keys built from each unit's own
// tokens (so white space and dropped comments still do not count).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "diff.h"
#include "file.h"

namespace skein {

// Pairs whose line-level table would hold more than this many 32-bit counts
// are not refined; the run then gets its single unrefined change. The check
// uses the two units' line spans only, before any key is built: a statement
// of a few hundred tokens may span millions of blank or comment lines.
// 2^23 counts are 32 MB, about 2900 x 2900 lines, far beyond any real
// statement. Measured, such a table fills and walks in 15 to 17 ms, under
// 2 ns a count; at twice the size it no longer fits the cache and costs
// over 4 ns a count, 70 to 90 ms.
inline constexpr int64_t refineTableBudget = int64_t{1} << 23;

// The line keys of unit `u` of `f`, one per line from StartLine to EndLine
// (just StartLine when EndLine is smaller): the unit's token texts on that
// line joined by the byte 0x1F, "" for a line without tokens. `lines` holds
// the matching line numbers. Its size follows the unit's line span;
// refineUnitPair does not call it and works from the lines that hold tokens.
struct lineKeys {
  std::vector<std::string> keys{};
  std::vector<int64_t> lines{};
};
lineKeys unitLineKeys(const File& f, const Unit& u);

// Sorts `lines` and merges runs of equal or consecutive numbers into
// [first, last] blocks, ascending.
struct lineBlock {
  int64_t first = 0;
  int64_t last = 0;
};
std::vector<lineBlock> lineBlocks(std::vector<int64_t> lines);

// The changed lines of unit ai of a against unit bi of b, or nothing when
// the pair cannot be refined (no differing line, or a table over budget).
// Equal line counts are compared offset by offset at the cost of the units'
// tokens; otherwise the cost is the table, at most refineTableBudget.
std::optional<std::vector<Op>> refineUnitPair(const File& a, const File& b,
                                              int64_t ai, int64_t bi);

// Refines the pairs (a1 + k, b1 + k) for k < a2 - a1 in order; nothing when
// any pair fails. The caller guarantees a2 - a1 = b2 - b1 >= 1.
std::optional<std::vector<Op>> refineRun(const File& a, const File& b,
                                         int64_t a1, int64_t a2, int64_t b1,
                                         int64_t b2);

}  // namespace skein
