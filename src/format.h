// The four listings. Each is built whole in one std::string from the change
// list, fetching line texts from the files on demand; nothing is written
// anywhere here. Listings see lines and changes only: the module lines that
// name unified hunks come from a Verilog-aware module.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "file.h"
#include "hunks.h"
#include "moves.h"
#include "ops.h"

namespace skein {

enum class OutputMode { Normal, Unified, Context, Side };

// Side-by-side widths above this are taken as this: far beyond any
// terminal, and every row of such a listing is padded to half of it.
inline constexpr int64_t maxWidth = 10000;

// Plain text, or ANSI SGR colours: removed lines red, added lines green,
// moved lines (removed or added, see render) magenta, hunk and change
// headers cyan, file headers bold; side by side, the mark of a changed row
// (`<` red, `>` green, `|` cyan, magenta where a moved line is in the
// row). Each colour is reset right after what it paints, so no attribute
// crosses a line feed.
enum class Color { Plain, Ansi };

// What the listings read of the command line.
struct FormatOptions {
  OutputMode mode = OutputMode::Normal;
  int64_t context = 3;          // unified and context: lines around each change
  int64_t width = 130;          // side by side: the whole row, at least 20 used
  bool suppressCommon = false;  // side by side: rows of changes only
  Color color = Color::Plain;
  // With colour, the changed words of each pair of changed lines marked
  // too (see render); nothing without colour.
  bool markWords = false;
};

// A line of the first file and the text a unified hunk header shows from
// there on (see render): a module line and its text, or under rtl a hunk's
// first line and the heading of that hunk. A Verilog-aware module finds
// them; the listings only print them.
struct Heading {
  int64_t line = 0;
  std::string text{};
};

// One side of a change as the normal listing's change line names it:
// lines `first` to `last` (count > 0), or for an empty side the line after
// which the other side's lines belong (first = last = that line, 0 at the
// top; count 0).
struct SideLines {
  int64_t first = 0;
  int64_t last = 0;
  int64_t count = 0;
};

struct ChangeLines {
  SideLines a{};
  SideLines b{};
};

// The two sides of `op` as the normal listing's "AcB" line names them.
ChangeLines changeLines(const Op& op);

// The listing of `ops` (non-empty, in file order) in the format opts.mode
// names. The unified and context listings print `hunks` (from planHunks);
// `la` and `lb` label the files in their headers; of `headings` (ascending
// by line, possibly empty: the first file's module lines, or one per hunk
// on its first line) each unified hunk shows the text of the nearest at or
// above its first line, nothing for an empty text.
// Of `moves` (none: the listing is as without them) the removed and added
// lines stay as they are, so that a listing that is a patch stays one;
// the blocks are named where a patch tool reads no line:
// - unified and context: on each hunk's header line ("@@ ... @@", after
//   its heading, or "***************"), for each block that starts in the
//   hunk, " [moved to +B1,BC]" for a removed block (the second file's
//   lines it went to, start and count) and " [moved from -A1,AC]" for an
//   added one (the first file's lines it came from), in the order the
//   hunk lists their first lines (context: the first file's half first);
// - side by side: "[moved to +B1,BC]" or "[moved from -A1,AC]" in the
//   empty opposite cell of the first row of the block that has one (a
//   block whose rows all pair with lines of the other file has none);
// - normal: nothing but the colour.
// With colour, the moved lines are magenta in every listing.
// With colour and opts.markWords, of each pair of changed lines (the k-th
// removed and the k-th added line of a change, one row side by side, moved
// lines aside) the words that differ are marked (see words.h): reverse
// video inside the line's colour, or side by side, where cells are plain,
// red or green reverse video that takes no column.
std::string render(const FormatOptions& opts, const File& a, const File& b,
                   const std::vector<Op>& ops, const std::vector<Hunk>& hunks,
                   std::string_view la, std::string_view lb,
                   const std::vector<Heading>& headings,
                   const Moves& moves = {});

// Takes a listing a block at a time, in order.
using ListingWriter = std::function<void(std::string_view)>;

// The listing render gives, handed to `write` in blocks of about a MiB as
// it is built (the last one may be empty), so that the listing of a large
// pair (side by side shows every line of both files) never sits in memory
// whole. Without moved blocks, where no part of a listing depends on the
// parts before it, a listing of several such blocks is built in shares on
// every core (see shares.h), a few shares for each core at a time, and
// handed to `write` share by share in order, from the calling thread only.
void writeListing(const FormatOptions& opts, const File& a, const File& b,
                  const std::vector<Op>& ops, const std::vector<Hunk>& hunks,
                  std::string_view la, std::string_view lb,
                  const std::vector<Heading>& headings,
                  const ListingWriter& write, const Moves& moves = {});

}  // namespace skein
