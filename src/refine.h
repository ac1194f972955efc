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
// are not refined; the run then gets its single unrefined change.
inline constexpr int64_t refineTableBudget = 0;  // set with the refinement

// The line keys of unit `u` of `f`, one per line from StartLine to EndLine
// (just StartLine when EndLine is smaller): the unit's token texts on that
// line joined by the byte 0x1F, "" for a line without tokens. `lines` holds
// the matching line numbers.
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
std::optional<std::vector<Op>> refineUnitPair(const File& a, const File& b,
                                              int64_t ai, int64_t bi);

// Refines the pairs (a1 + k, b1 + k) for k < a2 - a1 in order; nothing when
// any pair fails. The caller guarantees a2 - a1 = b2 - b1 >= 1.
std::optional<std::vector<Op>> refineRun(const File& a, const File& b,
                                         int64_t a1, int64_t a2, int64_t b1,
                                         int64_t b2);

}  // namespace skein
