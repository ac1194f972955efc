// Reading a loaded file as Verilog: the one scan that cuts it into units and
// runs the structural checks on the way, the token keys of a unit's lines
// that refinement compares, and the module lines that name unified hunks.
// Everything else sees units, lines and changes only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "check.h"
#include "file.h"
#include "format.h"
#include "hunks.h"
#include "items.h"
#include "lexer.h"
#include "refine.h"

namespace skein {

// What one scan gives: the units (empty unless asked for) and the findings
// in report order (empty unless asked for). A group of findings that grew
// past keptIssues is cut short and marked in `truncated` (indexed by
// groupIndex): streamIssues gives it whole.
struct Scan {
  std::vector<Unit> units{};
  Items items{};  // empty unless asked for
  std::vector<Issue> issues{};
  std::array<bool, checkGroups> truncated{};
};

// Checks f again and hands every finding of one group to `sink` as it is
// found, in report order, keeping none; with no `group`, those of every
// group, the groups interleaved as their findings are found. For a file
// that scanned without error.
void streamIssues(const File& f, const ScanOptions& opt,
                  std::optional<CheckGroup> group,
                  const std::function<void(const Issue&)>& sink);

// Every finding of `s`, the scan of f under `opt`, in report order (group
// by group): those kept, and a truncated group's by streamIssues.
void visitFindings(const File& f, const Scan& s, const ScanOptions& opt,
                   const std::function<void(const Issue&)>& visit);

// One pass over f.src. Fails only on an unterminated string or block
// comment ("line N: ...", no file name). Linear in the input; the units take
// 24 bytes each and no token is kept.
// With `wantItems` the same pass cuts the file's items too (see cutItems).
Result<Scan> scanFile(const File& f, const ScanOptions& opt, bool wantUnits,
                      bool wantChecks, bool wantItems = false);

// A scan as scanFiles gives it: running out of memory on a thread is
// caught there and said here, the scan left empty.
struct FileScan {
  Result<Scan> scan{};
  bool outOfMemory = false;
  int64_t piecesTaken = 0;  // pieces taken as scanned, not scanned again
};

// scanFile of each of `files` at once, with the same results. When
// together they hold a MiB or more, on as many threads as the machine has
// cores, a large file cut into pieces that are scanned apart and joined in
// order; no result depends on how it was cut.
std::vector<FileScan> scanFiles(std::span<const File* const> files,
                                const ScanOptions& opt, bool wantUnits,
                                bool wantChecks, bool wantItems = false);

// scanFiles of f alone, cut into pieces at `starts` (ascending offsets
// inside f.src, whatever bytes stand there) and on `threads` threads,
// however small f is: for tests, which hold the joined pieces to
// scanFile's scan.
FileScan scanInPieces(const File& f, const ScanOptions& opt, bool wantUnits,
                      bool wantChecks, std::span<const int64_t> starts,
                      int threads);

// The line keys of unit `i` of `units` (units of f): for each line from its
// startLine to its endLine that holds some of its tokens, those tokens'
// texts as they compare under `opt`, joined by the byte 0x1F. A byte 0x1E or
// 0x1F inside a text (a string, an escaped name, a comment) is written with
// 0x1E before it, so two lines get the same key only when their texts are
// the same. Scans the unit's tokens again, so the cost follows its tokens,
// not its lines.
LineKeys unitLineKeys(const File& f, const std::vector<Unit>& units, int64_t i,
                      const ScanOptions& opt);

// The line keys of units [from, to) of `units` taken together (from < to):
// their lines from the first one's startLine to the last one's endLine, a
// line that two of them share keyed by the tokens of both, in order.
LineKeys runLineKeys(const File& f, const std::vector<Unit>& units,
                     int64_t from, int64_t to, const ScanOptions& opt);

// The line boundaries between unit u - 1 and unit u of `units` (units of
// f; u from 0 to their number) where f can be cut without splitting a token
// or a comment: after the line where unit u - 1 ends, up to the line where
// unit u begins, less any boundary inside a comment or string that spans
// lines. Scans unit u - 1 and the gap after it again.
std::vector<CutSpan> cutsBefore(const File& f, const std::vector<Unit>& units,
                                int64_t u);

// What runs on across the boundary before line `line` of f (1 to the
// number of lines + 1; `units` are f's): 0 when nothing does, else the first
// byte of the string ('"') or block comment ('/') that spans it. Scans from
// the last unit that starts before that line, as cutsBefore does.
char openAt(const File& f, const std::vector<Unit>& units, int64_t line);

// Whether unit i of `ua` (units of a) and unit j of `ub` (units of b)
// compare equal under `opt`: the same token texts as they compare
// (sameText), in the same order. Keys are not read, so a pair of different
// units whose keys collide is told apart. When the two units' bytes, from
// their first byte up to the next unit's first byte (or the end of input),
// are the same, that settles it without a scan; otherwise both are scanned
// again, at the cost of those bytes.
bool sameUnit(const File& a, const std::vector<Unit>& ua, int64_t i,
              const File& b, const std::vector<Unit>& ub, int64_t j,
              const ScanOptions& opt);

// Whether units [i, i + n) of `ua` (units of a) and [j, j + n) of `ub`
// (units of b) hold the same bytes pair by pair: each unit lies as far from
// the first of its stretch on both sides, and the bytes from the first one's
// first byte to where the last one stops are the same. Then sameUnit holds
// for each pair, by their bytes; false says nothing of any pair. One
// comparison of the stretch's bytes, not one per unit.
bool sameUnitBytes(const File& a, const std::vector<Unit>& ua, int64_t i,
                   const File& b, const std::vector<Unit>& ub, int64_t j,
                   int64_t n);

// The ASCII letters and digits in the token texts of unit i of `units`
// (units of f) as the unit compares under `opt` (comments only where they
// are tokens), counted up to `enough`: the scan stops once that many are
// found, so its cost follows the unit's tokens up to there.
int64_t unitLetters(const File& f, const std::vector<Unit>& units, int64_t i,
                    const ScanOptions& opt, int64_t enough);

// The lines 1..upTo of f that, trimmed of Unicode white space, begin with
// "module " or "macro ", in order, each shown trimmed and cut to 48 bytes
// plus "..." when longer. The lines are read in shares, on every core when
// there are many of them.
std::vector<Heading> moduleHeadings(const File& f, int64_t upTo);

// The headings of a unified listing under rtl, found by tokens: for each
// of `hunks` (planned on f as the first file, ascending), one Heading on
// the hunk's first line whose text names the innermost module,
// macromodule, interface, package, program, class or checker that encloses
// the hunk's first change, as the structural checks see blocks (what a
// macro body opens does not count). The first change is the hunk's first
// removed line, or where its first added lines go when it removes none;
// a removed line is enclosed by a block from the line of its keyword to
// the line of its end keyword, lines added between two lines only by a
// block that holds both. The text is the keyword's line, trimmed of
// Unicode white space and cut to 48 bytes plus "..." when longer, or empty
// where no block encloses the change. One scan of f up to the last hunk's
// first change.
std::vector<Heading> enclosingHeadings(const File& f,
                                       const std::vector<Hunk>& hunks,
                                       const ScanOptions& opt);

}  // namespace skein
