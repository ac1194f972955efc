// What each unified or context hunk shows. A hunk is a patch: its first-file
// lines are replaced by its second-file lines, its header counts equal its
// body, and its context lines are the same in both files. Because the
// comparison ignores layout and comments, the stretch between two changes
// may have a different number of lines, or different lines, in the two
// files; a hunk that the classic grouping would give across such a stretch
// is instead started and ended only where the two files can be cut in step
// (at unit boundaries that pair up, or after lines that are the same in
// both), and a stretch whose layout differs is shown as removed and added
// lines. Where the files agree line for line around a change, a hunk is
// exactly the classic one: the changes with up to `context` lines around
// them.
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

// For a line L (1 to the number of lines + 1), what runs on across the
// boundary before it: 0 when nothing does, else the first byte of the
// string or comment that spans it.
using OpenAt = std::function<char(int64_t line)>;

// One file as the planner sees it: its lines, its number of units, where it
// may be cut and what is open at a line boundary (none given: nothing ever
// is, as in plain text). A large listing is planned on several threads at
// once, so `cuts` and `openAt` must only read.
struct CutSide {
  const File* file = nullptr;
  int64_t units = 0;
  CutsBefore cuts{};
  OpenAt openAt{};
};

// The hunks of `ops` (in file order, as compareUnits gives them, each with
// its run of units) with `context` lines around each change. First the
// classic grouping: changes at most 2 * context unchanged lines apart share
// a hunk that spans `context` lines around them. Each such hunk that is a
// patch as it stands (its header counts its body, every context line is
// byte for byte the same at its place in both files, less context after
// its changes than before only at the files' ends, where patch tools anchor
// it, and the same open at its start and at its end in both files) is kept
// exactly.
// The others, and any hunk they would overlap, are cut in step instead;
// there, too, a context line is always the same byte for byte in both
// files. Linear in the changes and the lines the hunks show, plus the units
// between hunks passed to find a place to cut. The hunks are judged, cut
// and shown in shares, on every core when there are many (see shares.h);
// the result never depends on how many cores there are.
std::vector<Hunk> planHunks(const std::vector<Op>& ops, int64_t context,
                            const CutSide& a, const CutSide& b);

}  // namespace skein
