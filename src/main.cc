#include "main.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "args.h"
#include "diff.h"
#include "format.h"
#include "hunks.h"
#include "refine.h"
#include "text.h"
#include "verilog.h"

namespace skein {
namespace {

constexpr std::string_view strictMsg =
    "skein: structural problems found (--strict), not diffing\n";
constexpr std::string_view fallbackMsg =
    "skein: diffing as plain text (one unit per line, whitespace "
    "significant)\n";

// fwrite, not printf: inputs may hold NUL bytes. Returns false on a failed
// write so that a lost listing is never reported as a result.
bool put(std::FILE* f, std::string_view s) {
  return s.empty() || std::fwrite(s.data(), 1, s.size(), f) == s.size();
}

int fail(const Error& e) {
  std::string line = "skein: ";
  line += e.msg;
  line += '\n';
  put(stderr, line);
  std::fflush(stderr);
  return 2;
}

// Ends a run that wrote to standard output: the status stands only if every
// byte got out. A reader that went away (a closed pipe, as with `| head`)
// is no fault to report: the run ends quietly, with trouble as its status.
int finish(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    if (errno == EPIPE) {
      std::fflush(stderr);
      return 2;
    }
    return fail(sysError("write", "/dev/stdout", errno));
  }
  std::fflush(stderr);
  return status;
}

// A scan that may run on a thread of its own, where running out of memory
// cannot be left to throw: it is caught and kept beside the result.
struct GuardedScan {
  Result<Scan> scan{};
  bool outOfMemory = false;
};

GuardedScan guardedScan(const File& f, const ScanOptions& opt, bool units,
                        bool checks) {
  try {
    return {.scan = scanFile(f, opt, units, checks)};
  } catch (const std::bad_alloc&) {
    return {.outOfMemory = true};
  }
}

// The trouble of a scan, if any: running out of memory is the machine's
// and is said as such; a lexer error is the file's and names it.
std::optional<Error> scanTrouble(const File& f, const GuardedScan& g) {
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

// Scripts with fewer equal pairs than this are confirmed on one thread.
constexpr int64_t parallelPairs = int64_t{1} << 16;

// `script` cut in two before its equal pair number `at` (from 0), an Equal
// step split there if need be.
std::pair<std::vector<Edit>, std::vector<Edit>> splitScript(
    const std::vector<Edit>& script, int64_t at) {
  std::vector<Edit> first;
  std::vector<Edit> second;
  int64_t seen = 0;
  for (const Edit& e : script) {
    const int64_t n = e.kind == EditKind::Equal ? e.a2 - e.a1 : 0;
    if (seen >= at || seen + n <= at) {
      (seen >= at ? second : first).push_back(e);
      seen += n;
      continue;
    }
    const int64_t k = at - seen;
    first.push_back({EditKind::Equal, e.a1, e.a1 + k, e.b1, e.b1 + k});
    second.push_back({EditKind::Equal, e.a1 + k, e.a2, e.b1 + k, e.b2});
    seen += n;
  }
  return {std::move(first), std::move(second)};
}

// confirmEqual, with the equal pairs shared out over two threads when there
// are many: where the two files are laid out differently, every pair is
// scanned again, which costs a good part of scanning both files.
std::vector<Edit> confirmPairs(const std::vector<Edit>& script,
                               const SamePair& same) {
  int64_t pairs = 0;
  for (const Edit& e : script) {
    pairs += e.kind == EditKind::Equal ? e.a2 - e.a1 : 0;
  }
  if (pairs < parallelPairs) {
    return confirmEqual(script, same);
  }
  // Named, not a structured binding, so that the thread's lambda may use it.
  const std::pair<std::vector<Edit>, std::vector<Edit>> halves =
      splitScript(script, pairs / 2);
  const std::vector<Edit>& head = halves.first;
  const std::vector<Edit>& tail = halves.second;
  // Running out of memory on the thread must not throw there: it is thrown
  // again here, where the caller meets it as on one thread.
  std::vector<Edit> out;
  bool headFailed = false;
  std::thread first([&] {
    try {
      out = confirmEqual(head, same);
    } catch (const std::bad_alloc&) {
      headFailed = true;
    }
  });
  std::vector<Edit> rest;
  bool tailFailed = false;
  try {
    rest = confirmEqual(tail, same);
  } catch (const std::bad_alloc&) {
    tailFailed = true;
  }
  first.join();
  if (headFailed || tailFailed) {
    throw std::bad_alloc();
  }
  for (const Edit& e : rest) {
    Edit& last = out.back();
    if (e.kind == EditKind::Equal && last.kind == EditKind::Equal &&
        last.a2 == e.a1 && last.b2 == e.b1) {
      last.a2 = e.a2;
      last.b2 = e.b2;
    } else {
      out.push_back(e);
    }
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
  }
  return side;
}

FormatOptions formatOptions(const Config& cfg, Color color) {
  return {.mode = cfg.mode,
          .context = cfg.context,
          .width = cfg.width,
          .suppressCommon = cfg.suppressCommon,
          .color = color};
}

bool isDirectory(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

// The names in `dir` in byte order, or why it cannot be listed.
Result<std::vector<std::string>> listDirectory(const std::string& dir) {
  std::error_code ec;
  std::vector<std::string> names;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  if (ec) return {.err = sysError("open", dir, ec.value())};
  std::sort(names.begin(), names.end());
  return {.value = std::move(names)};
}

// Which directory a path names, so that a symbolic link back to a folder
// being walked is noticed; all zero when it cannot be told.
struct DirId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const DirId&) const = default;
};

DirId dirId(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {.dev = st.st_dev, .ino = st.st_ino};
}

// Appends the entries under `rel` (relative to both roots) to `out`.
// `chain` holds the pairs of directories entered on the way down: meeting
// one again means links lead the walk in a circle.
void walkTrees(const std::string& left, const std::string& right,
               const std::string& rel, std::vector<TreeEntry>& out,
               std::vector<std::pair<DirId, DirId>>& chain) {
  const std::pair<DirId, DirId> here{dirId(joinPath(left, rel)),
                                     dirId(joinPath(right, rel))};
  if (here.first != DirId{} &&
      std::find(chain.begin(), chain.end(), here) != chain.end()) {
    out.push_back(
        {.kind = TreeEntryKind::Trouble,
         .msg = joinPath(left, rel) + ": directory loop, not entered"});
    return;
  }
  Result<std::vector<std::string>> l = listDirectory(joinPath(left, rel));
  Result<std::vector<std::string>> r = listDirectory(joinPath(right, rel));
  if (l.err || r.err) {
    for (const auto* e : {&l.err, &r.err}) {
      if (*e) out.push_back({.kind = TreeEntryKind::Trouble, .msg = (*e)->msg});
    }
    return;
  }
  chain.push_back(here);
  const std::vector<std::string>& ln = l.value;
  const std::vector<std::string>& rn = r.value;
  size_t i = 0;
  size_t j = 0;
  while (i < ln.size() || j < rn.size()) {
    if (j == rn.size() || (i < ln.size() && ln[i] < rn[j])) {
      out.push_back(
          {.kind = TreeEntryKind::OnlyLeft, .dir = rel, .name = ln[i++]});
      continue;
    }
    if (i == ln.size() || rn[j] < ln[i]) {
      out.push_back(
          {.kind = TreeEntryKind::OnlyRight, .dir = rel, .name = rn[j++]});
      continue;
    }
    const std::string sub = joinPath(rel, ln[i]);
    const bool dl = isDirectory(joinPath(left, sub));
    const bool dr = isDirectory(joinPath(right, sub));
    if (dl && dr) {
      walkTrees(left, right, sub, out, chain);
    } else {
      const TreeEntryKind k = dl   ? TreeEntryKind::LeftDir
                              : dr ? TreeEntryKind::RightDir
                                   : TreeEntryKind::Pair;
      out.push_back({.kind = k, .dir = rel, .name = ln[i]});
    }
    ++i;
    ++j;
  }
  chain.pop_back();
}

}  // namespace

void reportIssues(std::FILE* w, const std::vector<NamedIssues>& all,
                  const ScanOptions& opt) {
  // Standard error is unbuffered, so the lines are gathered into blocks:
  // a broken file can hold a finding per byte.
  constexpr size_t block = 1 << 16;
  std::string out;
  for (const NamedIssues& named : all) {
    const auto write = [&](const Issue& i) {
      out += "skein: warning: ";
      out += named.file->path;
      out += ": ";
      out += issueText(i, named.file->src, opt);
      out += '\n';
      if (out.size() >= block) {
        put(w, out);
        out.clear();
      }
    };
    for (int g = 0; g < checkGroups; ++g) {
      if (named.truncated[g]) {
        streamIssues(*named.file, opt, g, write);
        continue;
      }
      for (const Issue& i : named.issues) {
        if (checkGroup(i.kind) == g) write(i);
      }
    }
  }
  put(w, out);
}

Color listingColor(ColorChoice choice, bool terminal, const char* noColor) {
  switch (choice) {
    case ColorChoice::Never:
      return Color::Plain;
    case ColorChoice::Always:
      return Color::Ansi;
    case ColorChoice::Auto:
      break;
  }
  const bool optedOut = noColor != nullptr && *noColor != '\0';
  return terminal && !optedOut ? Color::Ansi : Color::Plain;
}

std::string joinPath(const std::string& dir, const std::string& rel) {
  if (rel.empty()) return dir;
  if (dir.empty()) return rel;
  return dir.ends_with('/') ? dir + rel : dir + '/' + rel;
}

std::vector<TreeEntry> pairTrees(const std::string& left,
                                 const std::string& right) {
  std::vector<TreeEntry> out;
  std::vector<std::pair<DirId, DirId>> chain;
  walkTrees(left, right, "", out, chain);
  return out;
}

std::string label(const std::string& path,
                  const std::vector<std::string>& labels, size_t i) {
  if (i < labels.size() && !labels[i].empty()) return labels[i];
  return path;
}

std::vector<Op> compareUnits(const File& a, const std::vector<Unit>& ua,
                             const File& b, const std::vector<Unit>& ub,
                             bool textMode, const ScanOptions& opt) {
  // Keys align the units; texts decide which pairs are equal, so two
  // different units whose keys collide still show as a change.
  const SamePair same = [&](int64_t i, int64_t j) {
    return textMode ? sameLine(a, ua[i], b, ub[j])
                    : sameUnit(a, ua, i, b, ub, j, opt);
  };
  const std::vector<Edit> runs =
      changedRuns(confirmPairs(alignUnits(ua, ub), same));
  std::vector<Op> ops;
  for (const Edit& run : runs) {
    // A plain-text unit is one line without tokens: its pair never refines.
    const int64_t pairs = run.a2 - run.a1;
    const bool wholeRun = !textMode && (opt.rtl || opt.contentCuts) &&
                          pairs >= 1 && run.b2 > run.b1;
    const bool unitByUnit = !textMode && pairs >= 1 &&
                            pairs <= refineRunLimit && run.b2 - run.b1 == pairs;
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
          ops.push_back(op);
        }
        continue;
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
  return mergeShared(textMode ? ops
                              : widenOverShared(std::move(ops), a, ua, b, ub));
}

std::vector<Hunk> planListing(const File& a, const std::vector<Unit>& ua,
                              const File& b, const std::vector<Unit>& ub,
                              const std::vector<Op>& ops, int64_t context,
                              bool textMode) {
  return planHunks(ops, context, cutSide(a, ua, textMode),
                   cutSide(b, ub, textMode));
}

namespace {

// Compares the files `left` and `right` as `cfg` says (its own operands are
// not read) and writes the result; `header`, a whole line or empty, goes
// right before a listing. Returns the exit status of that one comparison.
int comparePair(const Config& cfg, const FormatOptions& fopts,
                const std::string& left, const std::string& right,
                std::string_view header) {
  const ScanOptions opt{.keepComments = cfg.showComments,
                        .ignoreCase = cfg.ignoreCase,
                        .rtl = cfg.rtl,
                        .contentCuts = cfg.contentCuts || cfg.rtl,
                        .pragmas = cfg.pragmas};
  const bool checks = !cfg.noCheck;
  // In plain-text mode the scan only lexes and checks: no statement units.
  const bool units = !cfg.text;

  File a;
  File b;
  if (std::optional<Error> err = loadFile(left, a)) return fail(*err);
  // The second input is read before the first is scanned, so that the two
  // scans can share the two cores; a fault in the first input still wins.
  const std::optional<Error> readB = loadFile(right, b);
  GuardedScan ga;
  GuardedScan gb;
  if (readB) {
    ga = guardedScan(a, opt, units, checks);
  } else {
    std::thread first([&] { ga = guardedScan(a, opt, units, checks); });
    gb = guardedScan(b, opt, units, checks);
    first.join();
  }
  if (std::optional<Error> err = scanTrouble(a, ga)) return fail(*err);
  if (readB) return fail(*readB);
  if (std::optional<Error> err = scanTrouble(b, gb)) return fail(*err);
  Result<Scan>& sa = ga.scan;
  Result<Scan>& sb = gb.scan;

  bool textMode = cfg.text;
  std::vector<NamedIssues> issues;
  for (auto [f, s] : {std::pair{&a, &sa}, std::pair{&b, &sb}}) {
    if (!s->value.issues.empty()) {
      issues.push_back({f, std::move(s->value.issues), s->value.truncated});
    }
  }
  if (!issues.empty()) {
    reportIssues(stderr, issues, opt);
    if (cfg.checkOnly) return finish(1);
    if (cfg.strict) {
      put(stderr, strictMsg);
      return finish(2);
    }
    if (!cfg.noFallback) {
      textMode = true;
      put(stderr, fallbackMsg);
    }
  } else if (cfg.checkOnly) {
    return finish(0);
  }
  issues.clear();

  std::vector<Unit> ua;
  std::vector<Unit> ub;
  if (textMode) {
    // The statement units are dropped before the line units are built.
    std::vector<Unit>().swap(sa.value.units);
    std::vector<Unit>().swap(sb.value.units);
    ua = lineUnits(a);
    ub = lineUnits(b);
  } else {
    ua = std::move(sa.value.units);
    ub = std::move(sb.value.units);
  }
  const std::vector<Op> ops = compareUnits(a, ua, b, ub, textMode, opt);
  const std::string la = label(left, cfg.labels, 0);
  const std::string lb = label(right, cfg.labels, 1);
  if (ops.empty()) {
    if (cfg.reportSame) {
      put(stdout, "Files " + la + " and " + lb + " are identical\n");
    }
    return finish(0);
  }
  if (cfg.brief) {
    put(stdout, "Files " + la + " and " + lb + " differ\n");
    return finish(1);
  }
  std::vector<Hunk> hunks;
  if (cfg.mode == OutputMode::Unified || cfg.mode == OutputMode::Context) {
    hunks = planListing(a, ua, b, ub, ops, cfg.context, textMode);
  }
  std::vector<Heading> headings;
  if (cfg.mode == OutputMode::Unified && !textMode) {
    headings = cfg.rtl ? enclosingHeadings(a, hunks, opt)
                       : moduleHeadings(a, ops.back().a1);
  }
  put(stdout, header);
  put(stdout, render(fopts, a, b, ops, hunks, la, lb, headings));
  return finish(1);
}

// The line a recursive comparison prints before a pair's listing: the
// command that lists that pair alone.
std::string pairHeader(const Config& cfg, const std::string& left,
                       const std::string& right) {
  std::string line = "skein";
  for (const std::string& o : cfg.options) {
    line += ' ';
    line += o;
  }
  line += ' ' + left + ' ' + right + '\n';
  return line;
}

// Walks the directories cfg.left and cfg.right and compares what pairs up.
// The status is the worst of all: 1 for a difference or an unpaired entry,
// 2 for any trouble, which is reported before the walk goes on.
int compareTrees(const Config& cfg, const FormatOptions& fopts) {
  int status = 0;
  for (const TreeEntry& e : pairTrees(cfg.left, cfg.right)) {
    // What is written so far goes out before the next pair's warnings, so
    // the two streams interleave in walk order when they share a pipe.
    std::fflush(stdout);
    const std::string rel = joinPath(e.dir, e.name);
    const std::string l = joinPath(cfg.left, rel);
    const std::string r = joinPath(cfg.right, rel);
    int s = 1;
    switch (e.kind) {
      case TreeEntryKind::Pair:
        s = comparePair(cfg, fopts, l, r, pairHeader(cfg, l, r));
        break;
      case TreeEntryKind::OnlyLeft:
      case TreeEntryKind::OnlyRight: {
        const std::string& root =
            e.kind == TreeEntryKind::OnlyLeft ? cfg.left : cfg.right;
        put(stdout, "Only in " + joinPath(root, e.dir) + ": " + e.name + '\n');
        break;
      }
      case TreeEntryKind::LeftDir:
        put(stdout,
            "File " + l + " is a directory while file " + r + " is not\n");
        break;
      case TreeEntryKind::RightDir:
        put(stdout,
            "File " + l + " is not a directory while file " + r + " is\n");
        break;
      case TreeEntryKind::Trouble:
        s = fail(Error{.msg = e.msg});
        break;
    }
    status = std::max(status, s);
  }
  return finish(status);
}

int runOnce(const std::vector<std::string>& args) {
  std::string text;
  const Result<Config> parsed = parseArgs(args, text);
  if (parsed.err) {
    if (parsed.err->stop) {
      put(stdout, text);
      return finish(0);
    }
    return fail(*parsed.err);
  }
  const Config& cfg = parsed.value;
  if (cfg.left.empty()) {
    put(stderr, usage());
    std::fflush(stderr);
    return 2;
  }
  const FormatOptions fopts =
      formatOptions(cfg, listingColor(cfg.color, ::isatty(STDOUT_FILENO) == 1,
                                      std::getenv("NO_COLOR")));
  // -r: two directories are walked; a directory and a file compare the
  // file with the directory's file of the same name. Standard input is
  // always a file.
  if (cfg.recursive && cfg.left != "-" && cfg.right != "-") {
    const bool dl = isDirectory(cfg.left);
    const bool dr = isDirectory(cfg.right);
    const auto base = [](const std::string& p) {
      return std::filesystem::path(p).filename().string();
    };
    if (dl && dr) return compareTrees(cfg, fopts);
    if (dl) {
      return comparePair(cfg, fopts, joinPath(cfg.left, base(cfg.right)),
                         cfg.right, "");
    }
    if (dr) {
      return comparePair(cfg, fopts, cfg.left,
                         joinPath(cfg.right, base(cfg.left)), "");
    }
  }
  return comparePair(cfg, fopts, cfg.left, cfg.right, "");
}

}  // namespace

int run(const std::vector<std::string>& args) {
  // A closed pipe is seen as a failed write (and ends quietly, see finish)
  // rather than as a signal that kills the process mid-write.
  std::signal(SIGPIPE, SIG_IGN);
  // The listing is built whole in memory, so an input or a width that is
  // too large for the machine ends as an error instead of an abort.
  try {
    return runOnce(args);
  } catch (const std::bad_alloc&) {
    return fail(Error{.msg = "out of memory"});
  }
}

}  // namespace skein
