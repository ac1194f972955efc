// What each unified or context hunk shows. A hunk is a patch: its first-file
// lines are replaced by its second-file lines, and its header counts equal
// its body. Because the comparison ignores layout and comments, the stretch
// between two changes may have a different number of lines, or different
// lines, in the two files; a hunk therefore starts and ends only where the
// two files can be cut in step (at unit boundaries that pair up, or after
// lines that are the same in both), and a stretch whose layout differs is
// shown as removed and added lines. Where the files agree line for line
// around a change, a hunk is exactly the classic one: the changes with up
// to `context` lines around them.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "file.h"
#include "ops.h"

namespace skein {

// Lines where a file may be cut, as "before line L" for L in [first, last].
struct CutSpan {
  int64_t first = 0;
  int64_t last = 0;
};

// For a unit index u (0 to the number of units), the line boundaries
// between unit u - 1 and unit u where the file can be cut without splitting
// a token or a comment; empty when there is none (the two units share a
// line).
using CutsBefore = std::function<std::vector<CutSpan>(int64_t u)>;

// One stretch of a hunk's body: `context` lines the same in both files
// (shown once, from the first file), or `ac` lines of the first file
// replaced by `bc` lines of the second.
struct Segment {
  bool context = false;
  int64_t ac = 0;
  int64_t bc = 0;
};

struct Hunk {
  int64_t a1 = 0;
  int64_t ac = 0;
  int64_t b1 = 0;
  int64_t bc = 0;
  std::vector<Segment> body{};
};

// One file as the planner sees it: its lines, its number of units and
// where it may be cut.
struct CutSide {
  const File* file = nullptr;
  int64_t units = 0;
  CutsBefore cuts{};
};

// Whether two texts (whole lines, each ending in a line feed) compare
// equal as the files are compared: the same units with the same texts.
using SameUnits = std::function<bool(std::string_view, std::string_view)>;

// The hunks of `ops` (in file order, as compareUnits gives them, each with
// its run of units) with `context` lines around each change where the files
// agree. A stretch between changes with as many lines on both sides is shown
// as context (from the first file) when `same` finds the hunk's second-file
// side, so written, equal to the second file's lines; otherwise only lines
// that read the same are context. Linear in the changes and the lines the
// hunks show, plus the units between hunks passed to find a place to cut.
std::vector<Hunk> planHunks(const std::vector<Op>& ops, int64_t context,
                            const CutSide& a, const CutSide& b,
                            const SameUnits& same);

}  // namespace skein
