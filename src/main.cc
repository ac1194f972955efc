#include "main.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "args.h"
#include "check.h"
#include "classify.h"
#include "compare.h"
#include "format.h"
#include "json.h"
#include "shares.h"
#include "walk.h"

namespace skein {
namespace {

constexpr std::string_view strictMsg =
    "skein: structural problems found (--strict), not diffing\n";
constexpr std::string_view fallbackMsg =
    "skein: diffing as plain text (one unit per line, whitespace "
    "significant)\n";

// The first failure of a write to standard output, as errno told it on the
// thread that met it: errno is per thread, and a walk on several cores
// writes from each, so a later look at the stream on another thread would
// find only its own, unrelated errno.
std::atomic<int> stdoutFault{0};

// Keeps errno as the failure of standard output, unless one is kept.
void noteStdoutFault() {
  int none = 0;
  stdoutFault.compare_exchange_strong(none, errno);
}

// fwrite, not printf: inputs may hold NUL bytes. Returns false on a failed
// write so that a lost listing is never reported as a result.
bool put(std::FILE* f, std::string_view s) {
  if (s.empty() || std::fwrite(s.data(), 1, s.size(), f) == s.size()) {
    return true;
  }
  if (f == stdout) noteStdoutFault();
  return false;
}

// Writes out what standard output holds; false when that failed.
bool flushStdout() {
  if (std::fflush(stdout) == 0) return true;
  noteStdoutFault();
  return false;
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
  const bool flushed = flushStdout();
  if (!flushed || std::ferror(stdout)) {
    const int fault = stdoutFault.load() != 0 ? stdoutFault.load() : errno;
    if (fault == EPIPE) {
      std::fflush(stderr);
      return 2;
    }
    return fail(sysError("write", "/dev/stdout", fault));
  }
  std::fflush(stderr);
  return status;
}

}  // namespace

namespace {

// reportIssues, each block handed to `w`.
void writeIssues(const std::function<void(std::string_view)>& w,
                 const std::vector<NamedIssues>& all, const ScanOptions& opt) {
  // Standard error is unbuffered, so the lines are gathered into blocks:
  // a broken file can hold a finding per byte.
  constexpr size_t block = 1 << 16;
  std::string out;
  for (const NamedIssues& named : all) {
    visitFindings(*named.file, *named.scan, opt, [&](const Issue& i) {
      out += "skein: warning: ";
      out += named.file->path;
      out += ": ";
      out += issueText(i, named.file->src, opt);
      out += '\n';
      if (out.size() >= block) {
        w(out);
        out.clear();
      }
    });
  }
  if (!out.empty()) w(out);
}

}  // namespace

void reportIssues(std::FILE* w, const std::vector<NamedIssues>& all,
                  const ScanOptions& opt) {
  writeIssues([w](std::string_view block) { put(w, block); }, all, opt);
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

std::string label(const std::string& path,
                  const std::vector<std::string>& labels, size_t i) {
  if (i < labels.size() && !labels[i].empty()) return labels[i];
  return path;
}

namespace {

// How files are scanned: the one place that reads these fields of `cfg`.
ScanOptions scanOptions(const Config& cfg) {
  return {.keepComments = cfg.showComments,
          .ignoreCase = cfg.ignoreCase,
          .rtl = cfg.rtl,
          .contentCuts = cfg.contentCuts,
          .pragmas = cfg.pragmas};
}

// How the listing looks, its colour chosen for standard output being a
// `terminal` or not and the NO_COLOR variable (`noColor`, null when unset):
// the one place that reads these fields of `cfg`.
FormatOptions formatOptions(const Config& cfg, bool terminal,
                            const char* noColor) {
  FormatOptions f = cfg.format;
  f.color = listingColor(cfg.color, terminal, noColor);
  return f;
}

// What a pair's result means and how it is told, the same for every pair
// of a run.
struct Policy {
  std::vector<std::string> labels{};  // -L: the files' names in listings
  bool brief = false;                 // -q: only whether they differ
  bool reportSame = false;            // -s: say so when they do not
  bool checkOnly = false;             // --check: the findings are the result
  bool strict = false;                // --strict: a finding ends the pair
  bool newFile = false;               // -N: an absent operand is empty
  // A pair that a walk found, or any pair under --plain, is binary when
  // either file looks so: not under -a.
  bool sniffBinary = true;
  // A pair of a walk compared as text for its name gets -a in the line
  // before its listing: not when -a or --plain already says so.
  bool markText = true;
  bool jsonText = false;  // --json-text: changed lines in change records
};

// Everything the driver does with a Config besides its operands, the
// files it names and the words repeated before a walk's listings.
struct Settings {
  FormatOptions format{};
  // The pairs named on the command line and the Verilog pairs of a walk;
  // under --plain every pair is read as text (see plainOptions).
  CompareOptions compare{};
  Policy policy{};
  bool plain = false;  // --plain: every pair read as the walk reads text
  std::vector<std::string> verilogExts{};  // for the walk's file names
  int64_t jobs = 0;   // pairs of a walk compared at once; 0 for every core
  bool json = false;  // --json: records in place of every listing
};

// `copt` for a file read as plain text for its name or by --plain: lines,
// no lexer, no checks.
CompareOptions plainOptions(const CompareOptions& copt) {
  CompareOptions plain = copt;
  plain.text = true;
  plain.checks = false;
  plain.lexed = false;
  return plain;
}

// The Settings of `cfg` (`terminal` and `noColor` as for formatOptions):
// the one place that reads these fields of `cfg`, so that each rule
// between options is stated once.
Settings settingsOf(const Config& cfg, bool terminal, const char* noColor) {
  Settings s{.plain = cfg.plain,
             .verilogExts = cfg.verilogExts,
             .jobs = cfg.jobs,
             .json = cfg.json};
  s.format = formatOptions(cfg, terminal, noColor);
  // Without one order the files share, no common lines stand between rows.
  if (cfg.ignoreOrder) s.format.suppressCommon = true;
  s.compare = {.scan = scanOptions(cfg),
               .text = cfg.text,
               .checks = !cfg.noCheck,
               .fallback = !cfg.noFallback,
               .ignoreOrder = cfg.ignoreOrder,
               .moves = cfg.moves && !cfg.ignoreOrder,
               .mode = s.format.mode,
               .context = s.format.context};
  // --plain: two files named here are read as a walk reads a pair whose
  // name is not Verilog, binary files included.
  if (cfg.plain) s.compare = plainOptions(s.compare);
  s.policy = {.labels = cfg.labels,
              .brief = cfg.brief,
              .reportSame = cfg.reportSame,
              .checkOnly = cfg.checkOnly,
              .strict = cfg.strict,
              .newFile = cfg.newFile,
              .sniffBinary = !cfg.text,
              .markText = !cfg.text && !cfg.plain,
              .jsonText = cfg.jsonText};
  return s;
}

// Where one comparison's messages and listing go. Standard error and
// standard output are written in the order the comparison writes them, and
// a recursive comparison of several pairs at once must write each pair's
// output in walk order and exactly as one pair after the other would:
// `held` then keeps what a pair writes until every earlier pair is out.
enum class Stream : char {
  Out,     // standard output
  Err,     // standard error
  Finish,  // the end of a comparison: standard output flushed and checked
};

struct Piece {
  Stream stream = Stream::Out;
  std::string text{};
};

// The output of one entry of a walk compared on a worker thread. Once
// every earlier entry is written, the pieces are written and `direct` is
// set, and the rest goes straight out as it is made, so that a large
// listing is held only while an earlier pair is still being compared.
struct Held {
  std::mutex lock{};
  bool direct = false;
  std::vector<Piece> pieces{};
  // The entry's end, set under the lock of its Pool.
  bool done = false;
  bool outOfMemory = false;
  int status = 0;
};

// Without `held`, straight to the standard streams. Under --json, `json`
// counts the records, and `binary` and `recorded` keep what the pair's file
// record needs to know of how the pair ended.
struct Sink {
  Held* held = nullptr;
  JsonTally* json = nullptr;
  bool binary = false;    // the pair was told apart by its bytes alone
  bool recorded = false;  // the pair's file record is out
};

// Writes one piece as a comparison on its own writes it; for Finish, the
// status finish gives a run whose own status is 0.
int release(Stream stream, std::string_view text) {
  switch (stream) {
    case Stream::Out:
      put(stdout, text);
      break;
    case Stream::Err:
      put(stderr, text);
      std::fflush(stderr);
      break;
    case Stream::Finish:
      return finish(0);
  }
  return 0;
}

// Keeps the piece when `out` holds its output and the entry's turn has not
// come; false when it is to be written now.
bool hold(Sink& out, Stream stream, std::string_view text) {
  if (out.held == nullptr) return false;
  const std::lock_guard<std::mutex> guard(out.held->lock);
  if (out.held->direct) return false;
  out.held->pieces.push_back({.stream = stream, .text = std::string(text)});
  return true;
}

// Under --json the records take the place of everything else written to
// standard output, which is dropped here.
void emit(Sink& out, Stream stream, std::string_view text) {
  if (out.json != nullptr && stream == Stream::Out) return;
  if (!hold(out, stream, text)) release(stream, text);
}

void emitRecords(Sink& out, std::string_view text) {
  if (!hold(out, Stream::Out, text)) release(Stream::Out, text);
}

int fail(Sink& out, const Error& e) {
  emit(out, Stream::Err, "skein: " + e.msg + "\n");
  if (out.json != nullptr) emitRecords(out, jsonError(e.msg, *out.json));
  return 2;
}

// finish, where the output is written; a held comparison's status stands
// until its Finish piece is written.
int finish(Sink& out, int status) {
  if (hold(out, Stream::Finish, {})) return status;
  return finish(status);
}

// Whether `path` names nothing (not even a dangling link's target): under
// -N such an operand is an empty file.
bool absent(const std::string& path) {
  struct stat st {};
  return path != "-" && ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// loadFiles, lines not indexed, but under -N an operand that is absent
// while the other is not is an empty file under its own path.
LoadErrors loadPair(const Policy& policy, const std::string& left, File& a,
                    const std::string& right, File& b) {
  const bool noLeft = policy.newFile && absent(left);
  const bool noRight = policy.newFile && absent(right);
  if (noLeft == noRight) {
    return loadFiles(left, a, right, b, LineIndex::Later);
  }
  File& empty = noLeft ? a : b;
  empty.path = noLeft ? left : right;
  setText(empty, "");
  if (noLeft) return {.b = loadFile(right, b, LineIndex::Later)};
  return {.a = loadFile(left, a, LineIndex::Later)};
}

// A pair of a walk of which either file looks binary (see classify.h):
// only whether the bytes are the same, in the classic diff's words. There
// is nothing to check in it.
int compareBinary(const Policy& policy, const File& a, const File& b,
                  Sink& out) {
  out.binary = true;
  if (policy.checkOnly) return finish(out, 0);
  const std::string la = label(a.path, policy.labels, 0);
  const std::string lb = label(b.path, policy.labels, 1);
  if (a.src == b.src) {
    if (policy.reportSame) {
      emit(out, Stream::Out, "Files " + la + " and " + lb + " are identical\n");
    }
    return finish(out, 0);
  }
  emit(out, Stream::Out,
       std::string(policy.brief ? "Files " : "Binary files ") + la + " and " +
           lb + " differ\n");
  return finish(out, 1);
}

// Both inputs scanned, or, when their bytes are the same, the first alone
// and without units (the findings and errors of the second would be the
// same, and nothing is left to align).
Result<ScannedPair> scanPair(const File& a, const File& b, bool same,
                             const CompareOptions& copt) {
  if (!same) return scanInputs(a, b, copt);
  CompareOptions once = copt;
  once.text = true;
  Result<Scan> s = scanInput(a, once);
  if (s.err) return {.err = s.err};
  return {.value = {.a = std::move(s.value)}};
}

// Compares the files `left` and `right` as `copt` says, decides what the
// findings mean as `policy` says and writes the result to `out`, its
// listing as `fopts` says; `header`, a whole line or empty, goes right before a
// listing. A pair that a walk found, or any pair under --plain (`walked`),
// is binary when either file looks so, unless -a was given. Returns the exit
// status of that one comparison.
int comparePair(const Policy& policy, const CompareOptions& copt,
                const FormatOptions& fopts, const std::string& left,
                const std::string& right, std::string_view header, Sink& out,
                bool walked) {
  File a;
  File b;
  // The second input is read before the first is scanned, so that the two
  // scans can share the two cores; a fault in the first input still wins.
  const LoadErrors loaded = loadPair(policy, left, a, right, b);
  if (loaded.a) return fail(out, *loaded.a);
  if (loaded.b) {
    indexLines(a);
    const Result<Scan> sa = scanInput(a, copt);
    return fail(out, sa.err ? *sa.err : *loaded.b);
  }
  // Files of the same bytes are the same whatever the options; only their
  // findings and lexer errors are still to be told, from one scan.
  const bool same = a.src == b.src;
  if (walked && policy.sniffBinary &&
      (looksBinary(a.src) || (!same && looksBinary(b.src)))) {
    return compareBinary(policy, a, b, out);
  }
  if (!same) {
    indexLines(a, b);
  } else if (copt.lexed) {
    indexLines(a);  // for the scan; nothing is cut from b's lines
  }
  Result<ScannedPair> scanned = scanPair(a, b, same, copt);
  if (scanned.err) return fail(out, *scanned.err);
  ScannedPair& s = scanned.value;
  const Scan& sb = same ? s.a : s.b;
  if (!s.a.issues.empty() || !sb.issues.empty()) {
    writeIssues(
        [&out](std::string_view block) { emit(out, Stream::Err, block); },
        {{&a, &s.a}, {&b, &sb}}, copt.scan);
    if (out.json != nullptr) {
      const auto records = [&out](std::string_view t) { emitRecords(out, t); };
      writeJsonFindings(a, s.a, copt.scan, *out.json, records);
      writeJsonFindings(b, sb, copt.scan, *out.json, records);
    }
    if (policy.checkOnly) return finish(out, 1);
    if (policy.strict) {
      emit(out, Stream::Err, strictMsg);
      return finish(out, 2);
    }
    if (copt.fallback) emit(out, Stream::Err, fallbackMsg);
  } else if (policy.checkOnly) {
    return finish(out, 0);
  }
  // A brief answer lists nothing, so no hunks, headings or moves are
  // planned.
  CompareOptions planned = copt;
  if (policy.brief) {
    planned.mode = OutputMode::Normal;
    planned.moves = false;
  }
  const Comparison c = same ? Comparison{} : compareScanned(a, b, s, planned);
  const std::string la = label(left, policy.labels, 0);
  const std::string lb = label(right, policy.labels, 1);
  if (out.json != nullptr) {
    const int status = c.ops.empty() ? 0 : 1;
    writeJsonPair({.left = left,
                   .right = right,
                   .labelLeft = la,
                   .labelRight = lb,
                   .status = status,
                   .a = &a,
                   .b = &b,
                   .c = &c,
                   .counted = !same,
                   .moves = planned.moves,
                   .text = policy.jsonText},
                  *out.json,
                  [&out](std::string_view t) { emitRecords(out, t); });
    out.recorded = true;
    return finish(out, status);
  }
  if (c.ops.empty()) {
    if (policy.reportSame) {
      emit(out, Stream::Out, "Files " + la + " and " + lb + " are identical\n");
    }
    return finish(out, 0);
  }
  if (policy.brief) {
    emit(out, Stream::Out, "Files " + la + " and " + lb + " differ\n");
    return finish(out, 1);
  }
  emit(out, Stream::Out, header);
  writeListing(
      fopts, a, b, c.ops, c.hunks, la, lb, c.headings,
      [&out](std::string_view block) { emit(out, Stream::Out, block); },
      c.moves);
  return finish(out, 1);
}

// comparePair, and under --json the file record of a pair that ended before
// it was compared (trouble, binary, --check, --strict).
int comparePairRecorded(const Policy& policy, const CompareOptions& copt,
                        const FormatOptions& fopts, const std::string& left,
                        const std::string& right, std::string_view header,
                        Sink& out, bool walked) {
  const int status =
      comparePair(policy, copt, fopts, left, right, header, out, walked);
  if (out.json == nullptr || out.recorded) return status;
  writeJsonPair({.left = left,
                 .right = right,
                 .labelLeft = label(left, policy.labels, 0),
                 .labelRight = label(right, policy.labels, 1),
                 .status = status,
                 .binary = out.binary},
                *out.json, [&out](std::string_view t) { emitRecords(out, t); });
  return std::max(status, finish(out, status));
}

// cfg.options without the words of cfg.walkOptions: each option's words
// are found together, after those of the option before it.
std::vector<std::string> pairOptions(const Config& cfg) {
  std::vector<std::string> out = cfg.options;
  auto from = out.begin();
  for (const std::vector<std::string>& words : cfg.walkOptions) {
    const auto at = std::search(from, out.end(), words.begin(), words.end());
    if (at == out.end()) continue;
    from = out.erase(at, at + std::ssize(words));
  }
  return out;
}

// The line a recursive comparison prints before a pair's listing: the
// command that lists that pair alone, so without the options that steer
// only the walk. A pair compared as plain text for its name (`text`) gets
// -a, where the policy says so.
std::string pairHeader(const std::vector<std::string>& options,
                       const Policy& policy, const std::string& left,
                       const std::string& right, bool text) {
  std::string line = "skein";
  for (const std::string& o : options) {
    line += ' ';
    line += o;
  }
  if (text && policy.markText) line += " -a";
  line += ' ' + left + ' ' + right + '\n';
  return line;
}

// What every pair of a recursive comparison is compared with.
struct Tree {
  const Settings* settings = nullptr;  // files with a Verilog name as these
  std::vector<std::string> options{};  // for the line before a listing
  CompareOptions text{};               // the others: lines, no lexer, no checks
  std::string left{};
  std::string right{};
  JsonTally* json = nullptr;  // under --json
};

// Compares or reports one entry of the walk of `t` and returns its status:
// 1 for a difference or an unpaired entry, 2 for trouble.
int compareEntry(const Tree& t, const TreeEntry& e, Sink& out) {
  const Settings& s = *t.settings;
  const std::string rel = joinPath(e.dir, e.name);
  const std::string l = joinPath(t.left, rel);
  const std::string r = joinPath(t.right, rel);
  switch (e.kind) {
    case TreeEntryKind::Pair: {
      const bool verilog = !s.plain && isVerilogName(e.name, s.verilogExts);
      return comparePairRecorded(
          s.policy, verilog ? s.compare : t.text, s.format, l, r,
          pairHeader(t.options, s.policy, l, r, !verilog), out, true);
    }
    case TreeEntryKind::OnlyLeft:
    case TreeEntryKind::OnlyRight: {
      const std::string& root =
          e.kind == TreeEntryKind::OnlyLeft ? t.left : t.right;
      if (out.json != nullptr) {
        emitRecords(out,
                    jsonOnly(joinPath(root, e.dir), e.name,
                             e.kind == TreeEntryKind::OnlyLeft, *out.json));
      }
      emit(out, Stream::Out,
           "Only in " + joinPath(root, e.dir) + ": " + e.name + '\n');
      return 1;
    }
    case TreeEntryKind::LeftDir:
    case TreeEntryKind::RightDir: {
      const bool leftDir = e.kind == TreeEntryKind::LeftDir;
      if (out.json != nullptr) {
        emitRecords(out, jsonMismatch(l, r, leftDir, *out.json));
      }
      emit(out, Stream::Out,
           leftDir
               ? "File " + l + " is a directory while file " + r + " is not\n"
               : "File " + l + " is not a directory while file " + r + " is\n");
      return 1;
    }
    case TreeEntryKind::Trouble:
      return fail(out, Error{.msg = e.msg});
  }
  return 2;
}

// More workers than this only cost threads: the pairs come off one disk.
constexpr int64_t maxJobs = 256;

// How far the workers may run ahead of the entry being written, per
// worker: enough to keep them busy past one slow pair, few enough that
// the held output of small pairs stays small.
constexpr size_t aheadPerJob = 16;

// The entries of a walk shared out among workers as the walk finds them,
// and their output written in walk order: whichever worker finishes the
// oldest entry not yet written writes it and every finished entry after
// it, and lets the next one, still being compared, write straight out
// from then on. Both deques only grow, so an entry and its Held stay
// where they are; they are indexed under `lock` only.
struct Pool {
  const Tree* tree = nullptr;
  std::mutex lock{};
  std::condition_variable room{};  // an entry came, `head` moved or stop
  std::deque<TreeEntry> entries{};
  std::deque<Held> held{};
  size_t next = 0;           // the first entry no worker has taken
  size_t head = 0;           // the first entry not yet written
  size_t window = 0;         // how far `next` may run ahead of `head`
  bool walked = false;       // every entry is in
  int status = 0;            // the worst of the entries written
  bool outOfMemory = false;  // an entry ran out of memory: the walk ends
  bool stop = false;
};

// Writes what `h` holds, as a comparison on its own would have written it
// so far, and lets the rest go straight out; the worst status its Finish
// pieces gave. Standard output is flushed first, as before each entry of a
// walk on one thread.
int releaseHeld(Held& h) {
  flushStdout();
  const std::lock_guard<std::mutex> guard(h.lock);
  int worst = 0;
  for (const Piece& p : h.pieces) {
    worst = std::max(worst, release(p.stream, p.text));
  }
  std::vector<Piece>().swap(h.pieces);
  h.direct = true;
  return worst;
}

// A new entry from the walk; the caller holds pool.lock. The oldest entry
// not yet written writes straight out from the start.
void arrived(Pool& pool, TreeEntry e) {
  pool.entries.push_back(std::move(e));
  pool.held.emplace_back();
  if (pool.held.size() == pool.head + 1) {
    pool.status = std::max(pool.status, releaseHeld(pool.held.back()));
  }
}

// Entry `i` is finished; the caller holds pool.lock.
void finished(Pool& pool, size_t i) {
  std::deque<Held>& held = pool.held;
  held[i].done = true;
  if (i != pool.head) return;
  while (pool.head < held.size() && held[pool.head].done) {
    Held& h = held[pool.head];
    pool.status = std::max({pool.status, h.status, releaseHeld(h)});
    if (h.outOfMemory) {
      pool.outOfMemory = true;
      pool.stop = true;
      break;
    }
    ++pool.head;
  }
  if (!pool.stop && pool.head < held.size()) {
    pool.status = std::max(pool.status, releaseHeld(held[pool.head]));
  }
}

void work(Pool& pool) {
  std::unique_lock<std::mutex> g(pool.lock);
  for (;;) {
    pool.room.wait(g, [&] {
      return pool.stop || (pool.walked && pool.next >= pool.entries.size()) ||
             (pool.next < pool.entries.size() &&
              pool.next < pool.head + pool.window);
    });
    if (pool.stop || pool.next >= pool.entries.size()) return;
    const size_t i = pool.next++;
    const TreeEntry e = pool.entries[i];
    Held& h = pool.held[i];
    g.unlock();
    Sink out{.held = &h, .json = pool.tree->json};
    int status = 2;
    bool outOfMemory = false;
    try {
      status = compareEntry(*pool.tree, e, out);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
    g.lock();
    h.status = status;
    h.outOfMemory = outOfMemory;
    finished(pool, i);
    pool.room.notify_all();
  }
}

// The threads that work beside the walking one, stopped and joined
// however the walk ends.
struct Workers {
  Pool* pool = nullptr;
  std::vector<std::thread> threads{};
  Workers() = default;
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers() {
    {
      const std::lock_guard<std::mutex> g(pool->lock);
      pool->stop = true;
    }
    pool->room.notify_all();
    for (std::thread& w : threads) w.join();
  }
};

// The walk of `t` with walk options `wopt`, its entries compared by `jobs`
// workers as it finds them (this thread one of them once the walk is
// done), their output written in walk order exactly as one after the other
// writes it; the worst status. Running out of memory in an entry ends the
// walk after that entry's output, as it would on one thread.
int compareInParallel(const Tree& t, const WalkOptions& wopt, int64_t jobs) {
  Pool pool{.tree = &t, .window = static_cast<size_t>(jobs) * aheadPerJob};
  {
    Workers workers;
    workers.pool = &pool;
    for (int64_t k = 1; k < jobs; ++k) {
      try {
        workers.threads.emplace_back([&pool] { work(pool); });
      } catch (const std::system_error&) {
        break;  // fewer workers, the same output
      }
    }
    visitTrees(t.left, t.right, wopt, [&pool](TreeEntry e) {
      {
        const std::lock_guard<std::mutex> g(pool.lock);
        if (pool.stop) return;
        arrived(pool, std::move(e));
      }
      pool.room.notify_one();
    });
    {
      const std::lock_guard<std::mutex> g(pool.lock);
      pool.walked = true;
    }
    pool.room.notify_all();
    work(pool);
  }
  if (pool.outOfMemory) throw std::bad_alloc();
  return pool.status;
}

// Walks the directories `left` and `right` and compares what pairs up,
// each pair as its name and bytes say (see classify.h), up to s.jobs pairs
// at once, while the walk goes on; the line before each pair's listing
// repeats `options`. The status is the worst of all: 1 for a difference or
// an unpaired entry, 2 for any trouble, which is reported before the walk
// goes on. Under --json, `json` counts the records.
int compareTrees(const Settings& s, std::vector<std::string> options,
                 const std::string& left, const std::string& right,
                 const std::vector<std::string>& excludes, JsonTally* json) {
  const Tree t{.settings = &s,
               .options = std::move(options),
               .text = plainOptions(s.compare),
               .left = left,
               .right = right,
               .json = json};
  const WalkOptions wopt{.excludes = excludes, .newFile = s.policy.newFile};
  const int64_t jobs = std::min(
      s.jobs > 0 ? s.jobs : static_cast<int64_t>(shareThreads()), maxJobs);
  if (jobs > 1) return finish(compareInParallel(t, wopt, jobs));
  int status = 0;
  visitTrees(left, right, wopt, [&](const TreeEntry& e) {
    // What is written so far goes out before the next pair's warnings, so
    // the two streams interleave in walk order when they share a pipe.
    flushStdout();
    Sink out{.json = t.json};
    status = std::max(status, compareEntry(t, e, out));
  });
  return finish(status);
}

// The patterns of -x, then those of each -X file, one a line (without its
// line feed, every other byte kept).
Result<std::vector<std::string>> excludePatterns(const Config& cfg) {
  std::vector<std::string> out = cfg.excludes;
  for (const std::string& path : cfg.excludeFiles) {
    File f;
    if (std::optional<Error> err = loadFile(path, f)) return {.err = err};
    for (int64_t n = 1; n <= lineCount(f); ++n) {
      out.emplace_back(rawLine(f, n));
    }
  }
  return {.value = std::move(out)};
}

// Compares `left` and `right` as `set` says: two files, or with
// `recursive` two directories (each pair's listing after a line that
// repeats `options`) or a directory and a file; the exit status.
int compareOperands(const Settings& set, const std::string& left,
                    const std::string& right, bool recursive,
                    std::vector<std::string> options,
                    const std::vector<std::string>& excludes, Sink& out) {
  // Under --plain the files named here are read as a walk reads them.
  const auto compare = [&](const std::string& l, const std::string& r) {
    return comparePairRecorded(set.policy, set.compare, set.format, l, r, "",
                               out, set.plain);
  };
  // -r: two directories are walked; a directory and a file compare the
  // file with the directory's file of the same name. Standard input is
  // always a file.
  if (recursive && left != "-" && right != "-") {
    const bool dl = isDirectory(left);
    const bool dr = isDirectory(right);
    const auto base = [](const std::string& p) {
      return std::filesystem::path(p).filename().string();
    };
    if (dl && dr) {
      return compareTrees(set, std::move(options), left, right, excludes,
                          out.json);
    }
    if (dl) return compare(joinPath(left, base(right)), right);
    if (dr) return compare(left, joinPath(right, base(left)));
  }
  return compare(left, right);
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
  const Result<std::vector<std::string>> excludes = excludePatterns(cfg);
  if (excludes.err) return fail(*excludes.err);
  const Settings set =
      settingsOf(cfg, ::isatty(STDOUT_FILENO) == 1, std::getenv("NO_COLOR"));
  // The summary comes last, so that a stream without one was cut short.
  JsonTally tally;
  Sink out{.json = set.json ? &tally : nullptr};
  if (set.json) put(stdout, jsonHeader(cfg, set.compare));
  const int status = compareOperands(set, cfg.left, cfg.right, cfg.recursive,
                                     pairOptions(cfg), excludes.value, out);
  if (!set.json) return status;
  put(stdout, jsonSummary(tally, status));
  return finish(status);
}

}  // namespace

int run(const std::vector<std::string>& args) {
  // A closed pipe is seen as a failed write (and ends quietly, see finish)
  // rather than as a signal that kills the process mid-write.
  std::signal(SIGPIPE, SIG_IGN);
  // Large inputs are compared in passes on every core, each with arrays of
  // its own that are freed before the next pass. The allocator would raise
  // its bound for mapping room of its own each time a mapped block is
  // freed, and keep the room of later blocks below the new bound once they
  // are freed, so that it counted again while the inputs' pages are read
  // once more. Fixed at its usual value, every block above it is given
  // back when it is freed.
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  // The listing is built whole in memory, so an input or a width that is
  // too large for the machine ends as an error instead of an abort.
  try {
    return runOnce(args);
  } catch (const std::bad_alloc&) {
    return fail(Error{.msg = "out of memory"});
  }
}

}  // namespace skein
