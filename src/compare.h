// The comparison of two loaded files: both scanned (units and structural
// checks in one pass each, the two files on two cores), statement or
// plain-text comparison chosen, the stages composed (align, confirm,
// refine, merge), and the hunks and headings the chosen listing needs
// planned. The driver, the tests and the fuzz targets all compare through
// here. Nothing is read, printed or decided about the run: the driver
// loads the files, reports the findings and picks the exit status.
#pragma once

#include <cstdint>
#include <vector>

#include "check.h"
#include "file.h"
#include "format.h"
#include "hunks.h"
#include "lexer.h"
#include "moves.h"
#include "ops.h"
#include "result.h"
#include "unit.h"
#include "verilog.h"

namespace skein {

// What a comparison reads of the command line.
struct CompareOptions {
  ScanOptions scan{};
  // Line by line from the start: the scan then only checks and cuts no
  // statements.
  bool text = false;
  bool checks = true;  // the structural checks run during the scan
  // Whether the inputs are scanned at all. Without a scan (for files that
  // are not Verilog, with `text`) nothing is lexed: no lexer error, no
  // finding, lines only.
  bool lexed = true;
  bool fallback = true;  // findings in either file: compare line by line
  // Each design unit's items as a multiset (see order.h), or in plain-text
  // mode the file's lines: the changes are a report, in each file's order.
  bool ignoreOrder = false;
  // Moved blocks sought among the changes (see moves.h), so that the
  // listing can name them; not under ignoreOrder, where nothing has a
  // place to move from.
  bool moves = false;
  // The listing to plan for: unified and context need hunks with `context`
  // lines around each change, unified in statement mode also headings.
  OutputMode mode = OutputMode::Normal;
  int64_t context = 3;
};

// One input scanned as `opt` asks (units unless opt.text, findings when
// opt.checks; an empty scan unless opt.lexed). Fails with "out of memory" when
// the scan runs out of it, or with the lexer's error after the file's path
// ("PATH: line N: ...").
Result<Scan> scanInput(const File& f, const CompareOptions& opt);

// Both inputs' scans; the findings stay in them for the driver to report.
struct ScannedPair {
  Scan a{};
  Scan b{};
};

// Both inputs scanned as scanInput does, on every core when they are large
// (see scanFiles).
// When both fail, the first input's error is the one returned.
Result<ScannedPair> scanInputs(const File& a, const File& b,
                               const CompareOptions& opt);

// What the listing of one comparison needs.
struct Comparison {
  // Compared line by line: opt.text, or findings with opt.fallback.
  bool textMode = false;
  std::vector<Unit> ua{};  // the units compared: statements, or lines
  std::vector<Unit> ub{};
  std::vector<Op> ops{};      // empty exactly when the files compare equal
  std::vector<Hunk> hunks{};  // unified and context listings only
  std::vector<Heading> headings{};  // unified listings in statement mode only
  Moves moves{};                    // with opt.moves only
};

// The comparison of a and b from their scans `s` (as scanInputs gives them
// under the same `opt`). Takes the units of `s` and drops its findings, so
// that neither is held twice while the files are compared: report them
// first.
Comparison compareScanned(const File& a, const File& b, ScannedPair& s,
                          const CompareOptions& opt);

// scanInputs, then compareScanned: a comparison whose findings are not
// wanted, with scanInputs' errors.
Result<Comparison> compareFiles(const File& a, const File& b,
                                const CompareOptions& opt);

// The changes from a to b, given each file's units: the alignment by key,
// its equal pairs confirmed by their texts (sameUnit, or sameLine in
// plain-text mode; stretches laid out alike by their bytes at once, see
// sameUnitBytes), then each run of changes narrowed to changed lines
// where it pairs up (statement mode only), then changes that share a line
// joined. Empty exactly when the two unit sequences compare equal pair by
// pair.
std::vector<Op> compareUnits(const File& a, const std::vector<Unit>& ua,
                             const File& b, const std::vector<Unit>& ub,
                             bool textMode, const ScanOptions& opt);

}  // namespace skein
