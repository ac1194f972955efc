#include "compare.h"

#include <algorithm>
#include <functional>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "diff.h"
#include "items.h"
#include "moves.h"
#include "order.h"
#include "refine.h"
#include "shares.h"
#include "text.h"

namespace skein {
namespace {

// The scans of `files` as the options ask; none in plain-text mode, where
// the files are neither lexed nor checked.
std::vector<FileScan> scansOf(std::span<const File* const> files,
                              const CompareOptions& opt) {
  if (!opt.lexed) return std::vector<FileScan>(files.size());
  // In plain-text mode the scan only lexes and checks: no statement units.
  const bool items = opt.ignoreOrder && !opt.text;
  try {
    return scanFiles(files, opt.scan, !opt.text && !items, opt.checks, items);
  } catch (const std::bad_alloc&) {
    std::vector<FileScan> out(files.size());
    for (FileScan& s : out) s.outOfMemory = true;
    return out;
  }
}

// The trouble of a scan, if any: running out of memory is the machine's
// and is said as such; a lexer error is the file's and names it.
std::optional<Error> scanTrouble(const File& f, const FileScan& g) {
  if (g.outOfMemory) {
    return Error{.msg = "out of memory"};
  }
  if (g.scan.err) {
    return Error{.msg = f.path + ": " + g.scan.err->msg};
  }
  return std::nullopt;
}

// The changes of one run whose sides pair up unit for unit, or nothing when
// any pair cannot be refined.
std::optional<std::vector<Op>> refineRun(
    const File& a, const std::vector<Unit>& ua, const File& b,
    const std::vector<Unit>& ub, const Edit& run, const ScanOptions& opt) {
  std::vector<Op> out;
  for (int64_t k = 0; k < run.a2 - run.a1; ++k) {
    const Unit& x = ua[run.a1 + k];
    const Unit& y = ub[run.b1 + k];
    // Decided before any key is built: a statement of a few hundred tokens
    // may span millions of blank or comment lines.
    const int64_t na = std::max(x.endLine, x.startLine) - x.startLine + 1;
    const int64_t nb = std::max(y.endLine, y.startLine) - y.startLine + 1;
    if (na != nb && overBudget(na, nb)) {
      return std::nullopt;
    }
    std::optional<std::vector<Op>> r =
        refinePair(unitLineKeys(a, ua, run.a1 + k, opt),
                   unitLineKeys(b, ub, run.b1 + k, opt));
    if (!r) {
      return std::nullopt;
    }
    out.insert(out.end(), r->begin(), r->end());
  }
  return out;
}

// The changes of one run taken as a whole, any number of units on each
// side, or nothing when it cannot be narrowed (too long, or no line
// differs). Content cuts move a unit boundary wherever an edit changes
// which commas cut, so the two sides of one small edit seldom pair up unit
// for unit.
std::optional<std::vector<Op>> narrowWholeRun(
    const File& a, const std::vector<Unit>& ua, const File& b,
    const std::vector<Unit>& ub, const Edit& run, const ScanOptions& opt) {
  const LineSpan sa = lineRange(ua, run.a1, run.a2);
  const LineSpan sb = lineRange(ub, run.b1, run.b2);
  if (sa.count > narrowLineLimit || sb.count > narrowLineLimit) {
    return std::nullopt;
  }
  return narrowRun(runLineKeys(a, ua, run.a1, run.a2, opt),
                   runLineKeys(b, ub, run.b1, run.b2, opt));
}

// Equal pairs are confirmed in shares of this many, on every core when
// there is more than one share.
constexpr int64_t pairsPerShare = int64_t{1} << 16;

// `script` cut into pieces of `per` equal pairs each (the last may hold
// fewer), an Equal step split where a cut falls inside it.
std::vector<std::vector<Edit>> shareScript(const std::vector<Edit>& script,
                                           int64_t per) {
  std::vector<std::vector<Edit>> out(1);
  int64_t room = per;  // pairs the last piece can still take
  for (Edit e : script) {
    while (e.kind == EditKind::Equal && e.a2 - e.a1 > room) {
      if (room > 0) {
        out.back().push_back(
            {EditKind::Equal, e.a1, e.a1 + room, e.b1, e.b1 + room});
        e.a1 += room;
        e.b1 += room;
      }
      out.emplace_back();
      room = per;
    }
    if (e.kind == EditKind::Equal) room -= e.a2 - e.a1;
    out.back().push_back(e);
  }
  return out;
}

// confirmEqual, the script's equal pairs shared out over the cores when
// there are many: where the two files are laid out differently, every pair
// is scanned again, which costs a good part of scanning both files.
std::vector<Edit> confirmPairs(const std::vector<Edit>& script,
                               const SamePair& same, const SameRun& sameRun) {
  int64_t pairs = 0;
  for (const Edit& e : script) {
    pairs += e.kind == EditKind::Equal ? e.a2 - e.a1 : 0;
  }
  if (pairs <= pairsPerShare) {
    return confirmEqual(script, same, sameRun);
  }
  std::vector<std::vector<Edit>> parts = shareScript(script, pairsPerShare);
  // Each share is confirmed in its place and freed, so that a script of
  // many changes is not held twice over.
  forEachShare(parts.size(), [&](size_t k) {
    parts[k] = confirmEqual(parts[k], same, sameRun);
  });
  // Equal steps that a cut split are joined again (appendStep).
  size_t steps = 0;
  for (const std::vector<Edit>& part : parts) steps += part.size();
  std::vector<Edit> out;
  out.reserve(steps);
  for (std::vector<Edit>& part : parts) {
    for (const Edit& e : part) appendStep(out, e);
    std::vector<Edit>().swap(part);
  }
  return out;
}

// Where a file may be cut between its units: in plain-text mode every line
// is a unit, so before any line; otherwise where the Verilog scan says.
CutSide cutSide(const File& f, const std::vector<Unit>& units, bool textMode) {
  CutSide side{.file = &f, .units = std::ssize(units)};
  if (textMode) {
    side.cuts = [](int64_t u) { return std::vector<CutSpan>{{u + 1, u + 1}}; };
  } else {
    // Only the last clean boundary before a unit: the blank and comment
    // lines between two units then stay with the unit after them in both
    // files alike. Cutting one file above such lines and the other below
    // them would drop them from one side of a hunk without adding them on
    // the other (a comment both files hold, gone from the patched file).
    side.cuts = [&f, &units](int64_t u) {
      std::vector<CutSpan> spans = cutsBefore(f, units, u);
      if (spans.size() > 1 ||
          (!spans.empty() && spans.front().first != spans.front().last)) {
        spans = {{spans.back().last, spans.back().last}};
      }
      return spans;
    };
    side.openAt = [&f, &units](int64_t line) { return openAt(f, units, line); };
  }
  return side;
}

// The hunks of `ops` for a unified or context listing.
std::vector<Hunk> planListing(const File& a, const std::vector<Unit>& ua,
                              const File& b, const std::vector<Unit>& ub,
                              const std::vector<Op>& ops, int64_t context,
                              bool textMode) {
  return planHunks(ops, context, cutSide(a, ua, textMode),
                   cutSide(b, ub, textMode));
}

}  // namespace

Result<Scan> scanInput(const File& f, const CompareOptions& opt) {
  const File* files[] = {&f};
  std::vector<FileScan> g = scansOf(files, opt);
  if (std::optional<Error> err = scanTrouble(f, g[0])) return {.err = err};
  return {.value = std::move(g[0].scan.value)};
}

Result<ScannedPair> scanInputs(const File& a, const File& b,
                               const CompareOptions& opt) {
  const File* files[] = {&a, &b};
  std::vector<FileScan> g = scansOf(files, opt);
  if (std::optional<Error> err = scanTrouble(a, g[0])) return {.err = err};
  if (std::optional<Error> err = scanTrouble(b, g[1])) return {.err = err};
  return {.value = {.a = std::move(g[0].scan.value),
                    .b = std::move(g[1].scan.value)}};
}

namespace {

// Each line of f an item of the file itself, keyed as a line unit.
Items lineItems(const File& f) {
  Items out;
  out.scopes.emplace_back();
  out.items.reserve(static_cast<size_t>(lineCount(f)));
  for (int64_t k = 1; k <= lineCount(f); ++k) {
    const std::string_view line = lineText(f, k);
    const int64_t off = lineStart(f, k);
    out.items.push_back({.key = hashLine(line),
                         .off = off,
                         .end = off + std::ssize(line),
                         .startLine = static_cast<uint32_t>(k),
                         .endLine = static_cast<uint32_t>(k)});
  }
  return out;
}

// An item as a run of one unit that runLineKeys can read: the unit, and a
// second one where the item ends.
std::vector<Unit> itemRun(const Item& it) {
  return {Unit{.off = it.off, .startLine = it.startLine, .endLine = it.endLine},
          Unit{.off = it.end}};
}

// Each change of a removed item and an added one narrowed to the lines
// that differ, as a changed statement is; the other changes as they are.
std::vector<Op> narrowPairs(const File& a, const Items& ia, const File& b,
                            const Items& ib, const std::vector<Op>& ops,
                            const ScanOptions& opt) {
  std::vector<Op> out;
  out.reserve(ops.size());
  for (const Op& op : ops) {
    if (op.kind != OpKind::Change || op.ac > narrowLineLimit ||
        op.bc > narrowLineLimit) {
      out.push_back(op);
      continue;
    }
    const std::optional<std::vector<Op>> r = narrowRun(
        runLineKeys(a, itemRun(ia.items[op.unitsA.first]), 0, 1, opt),
        runLineKeys(b, itemRun(ib.items[op.unitsB.first]), 0, 1, opt));
    if (!r || r->empty()) {
      out.push_back(op);
      continue;
    }
    for (Op n : *r) {
      n.unitsA = op.unitsA;
      n.unitsB = op.unitsB;
      out.push_back(n);
    }
  }
  return out;
}

// The comparison that ignores order (see order.h): items, or in plain-text
// mode lines, matched as multisets.
void compareUnordered(const File& a, Scan& sa, const File& b, Scan& sb,
                      const CompareOptions& opt, Comparison& c) {
  Items ia;
  Items ib;
  if (c.textMode) {
    ia = lineItems(a);
    ib = lineItems(b);
  } else {
    ia = std::move(sa.items);
    ib = std::move(sb.items);
  }
  const auto text = [&](bool inB, const Item& it) {
    const File& f = inB ? b : a;
    return std::string_view(f.src.data() + it.off,
                            static_cast<size_t>(it.end - it.off));
  };
  const SameItem same = [&](bool xInB, const Item& x, bool yInB,
                            const Item& y) {
    if (c.textMode) return text(xInB, x) == text(yInB, y);
    return sameItem(xInB ? b : a, x, yInB ? b : a, y, opt.scan);
  };
  c.ops = compareItems(ia, ib, same, opt.scan, c.textMode);
  if (!c.textMode) c.ops = narrowPairs(a, ia, b, ib, c.ops, opt.scan);
  if (opt.mode == OutputMode::Unified || opt.mode == OutputMode::Context) {
    c.hunks = reportHunks(c.ops, opt.context, a, b);
  }
}

// The moved blocks among `ops`: units compared as compareUnits compares
// them, weighed by the letters and digits of their tokens, or in
// plain-text mode of their line.
Moves movesOf(const File& a, const std::vector<Unit>& ua, const File& b,
              const std::vector<Unit>& ub, const std::vector<Op>& ops,
              bool textMode, const CompareOptions& opt) {
  const SamePair same = [&](int64_t i, int64_t j) {
    return textMode ? sameLine(a, ua[i], b, ub[j])
                    : sameUnit(a, ua, i, b, ub, j, opt.scan);
  };
  const UnitWeight weight = [&](int64_t i, int64_t enough) -> int64_t {
    if (!textMode) return unitLetters(a, ua, i, opt.scan, enough);
    const std::string_view line = lineText(a, ua[i].startLine);
    return std::count_if(line.begin(), line.end(), [](char ch) {
      return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') ||
             (ch >= 'A' && ch <= 'Z');
    });
  };
  return findMoves(ops, ua, ub, same, weight);
}

}  // namespace

Comparison compareScanned(const File& a, const File& b, ScannedPair& s,
                          const CompareOptions& opt) {
  Comparison c;
  const bool found = !s.a.issues.empty() || !s.b.issues.empty();
  c.textMode = opt.text || (found && opt.fallback);
  // A broken file can hold millions of findings, and a netlist millions of
  // units: neither is kept longer than it is needed.
  std::vector<Issue>().swap(s.a.issues);
  std::vector<Issue>().swap(s.b.issues);
  if (opt.ignoreOrder) {
    std::vector<Unit>().swap(s.a.units);
    std::vector<Unit>().swap(s.b.units);
    compareUnordered(a, s.a, b, s.b, opt, c);
    return c;
  }
  if (c.textMode) {
    // The statement units are dropped before the line units are built.
    std::vector<Unit>().swap(s.a.units);
    std::vector<Unit>().swap(s.b.units);
    c.ua = lineUnits(a);
    c.ub = lineUnits(b);
  } else {
    c.ua = std::move(s.a.units);
    c.ub = std::move(s.b.units);
  }
  // Aligning reads units only: the bytes of large inputs need not hold
  // memory until the equal pairs are confirmed on them.
  if (!c.textMode) {
    restPages(a);
    restPages(b);
  }
  c.ops = compareUnits(a, c.ua, b, c.ub, c.textMode, opt.scan);
  if (c.ops.empty()) return c;
  if (opt.moves) c.moves = movesOf(a, c.ua, b, c.ub, c.ops, c.textMode, opt);
  if (opt.mode == OutputMode::Unified || opt.mode == OutputMode::Context) {
    c.hunks = planListing(a, c.ua, b, c.ub, c.ops, opt.context, c.textMode);
  }
  if (opt.mode == OutputMode::Unified && !c.textMode) {
    c.headings = opt.scan.rtl ? enclosingHeadings(a, c.hunks, opt.scan)
                              : moduleHeadings(a, c.ops.back().a1);
  }
  return c;
}

Result<Comparison> compareFiles(const File& a, const File& b,
                                const CompareOptions& opt) {
  Result<ScannedPair> s = scanInputs(a, b, opt);
  if (s.err) return {.err = s.err};
  return {.value = compareScanned(a, b, s.value, opt)};
}

namespace {

// The changes of one run of changed units, appended to `ops`: narrowed to
// the lines that differ where its units pair up (or, cut by content, where
// the run as a whole can be narrowed), else the run's lines as they are.
void appendRunOps(const File& a, const std::vector<Unit>& ua, const File& b,
                  const std::vector<Unit>& ub, const Edit& run, bool textMode,
                  const ScanOptions& opt, std::vector<Op>& ops) {
  // A plain-text unit is one line without tokens: its pair never refines.
  const int64_t pairs = run.a2 - run.a1;
  const bool wholeRun =
      !textMode && cutsByContent(opt) && pairs >= 1 && run.b2 > run.b1;
  const bool unitByUnit = !textMode && pairs >= 1 && pairs <= refineRunLimit &&
                          run.b2 - run.b1 == pairs;
  if (wholeRun || unitByUnit) {
    std::optional<std::vector<Op>> r =
        wholeRun ? narrowWholeRun(a, ua, b, ub, run, opt) : std::nullopt;
    if (!r && unitByUnit) {
      r = refineRun(a, ua, b, ub, run, opt);
    }
    if (r) {
      for (Op& op : *r) {
        op.unitsA = {run.a1, run.a2};
        op.unitsB = {run.b1, run.b2};
        op.narrowed = true;
        ops.push_back(op);
      }
      return;
    }
  }
  const LineSpan sa = lineRange(ua, run.a1, run.a2);
  const LineSpan sb = lineRange(ub, run.b1, run.b2);
  ops.push_back({opKind(sa.count, sb.count),
                 sa.first,
                 sa.count,
                 sb.first,
                 sb.count,
                 {run.a1, run.a2},
                 {run.b1, run.b2}});
}

// Runs are narrowed in shares of this many, on every core when there is
// more than one share: a netlist with edits all over it has tens of
// thousands of runs, each scanned again on both sides, which costs about
// as much as the alignment.
constexpr size_t runsPerShare = 1024;

// appendRunOps of every run in order.
std::vector<Op> opsOfRuns(const File& a, const std::vector<Unit>& ua,
                          const File& b, const std::vector<Unit>& ub,
                          const std::vector<Edit>& runs, bool textMode,
                          const ScanOptions& opt) {
  const size_t shares = (runs.size() + runsPerShare - 1) / runsPerShare;
  std::vector<Op> ops;
  if (textMode || shares < 2) {
    for (const Edit& run : runs) {
      appendRunOps(a, ua, b, ub, run, textMode, opt, ops);
    }
    return ops;
  }
  std::vector<std::vector<Op>> parts(shares);
  forEachShare(shares, [&](size_t k) {
    const size_t end = std::min(runs.size(), (k + 1) * runsPerShare);
    for (size_t r = k * runsPerShare; r < end; ++r) {
      appendRunOps(a, ua, b, ub, runs[r], textMode, opt, parts[k]);
    }
  });
  size_t n = 0;
  for (const std::vector<Op>& p : parts) n += p.size();
  ops.reserve(n);
  for (std::vector<Op>& p : parts) {
    ops.insert(ops.end(), p.begin(), p.end());
    std::vector<Op>().swap(p);
  }
  return ops;
}

}  // namespace

std::vector<Op> compareUnits(const File& a, const std::vector<Unit>& ua,
                             const File& b, const std::vector<Unit>& ub,
                             bool textMode, const ScanOptions& opt) {
  // Keys align the units; texts decide which pairs are equal, so two
  // different units whose keys collide still show as a change.
  const SamePair same = [&](int64_t i, int64_t j) {
    return textMode ? sameLine(a, ua[i], b, ub[j])
                    : sameUnit(a, ua, i, b, ub, j, opt);
  };
  const std::vector<Edit> script = alignUnits(ua, ub);
  // Where both files lay a stretch of units out alike, one comparison of
  // its bytes confirms them all: a netlist changed in a few places is
  // confirmed at the speed of comparing memory, not unit by unit.
  SameRun sameRun;
  if (!textMode) {
    // Confirming reads nearly every byte: pages rested while the units were
    // aligned are mapped again in one call, not a fault at a time. (Not
    // before aligning: its tables would then share the peak with them.)
    wakePages(a);
    wakePages(b);
    sameRun = [&](int64_t i, int64_t j, int64_t n) {
      return sameUnitBytes(a, ua, i, b, ub, j, n);
    };
  }
  const std::vector<Edit> runs =
      changedRuns(confirmPairs(script, same, sameRun));
  std::vector<Op> ops = opsOfRuns(a, ua, b, ub, runs, textMode, opt);
  return mergeShared(textMode ? ops
                              : widenOverShared(std::move(ops), a, ua, b, ub));
}

}  // namespace skein
