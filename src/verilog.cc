#include "verilog.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "shares.h"
#include "unicode.h"

namespace skein {
namespace {

// Longest heading text shown before it is cut.
constexpr int64_t headingMax = 48;

// Module lines are sought in shares of this many lines, on every core when
// there is more than one share: every line up to the last change is trimmed.
constexpr size_t headingLinesPerShare = size_t{1} << 16;

// Units keep their lines in 32 bits; no input reaches that many lines
// before it runs out of address space for its line index, but the bound
// is checked rather than assumed.
constexpr int64_t maxLine = std::numeric_limits<uint32_t>::max();

// The unit being built: its first token and lines. Its key is kept apart
// while it grows (see scanRange).
struct OpenUnit {
  Unit unit{};
  bool open = false;
};

void closeUnit(OpenUnit& u, uint64_t key, std::vector<Unit>& out) {
  if (u.open) {
    u.unit.key = key;
    out.push_back(u.unit);
    u.open = false;
  }
}

// `line` without its leading Unicode white space.
std::string_view trimStart(std::string_view line) {
  int64_t i = 0;
  for (SpaceChar c; i < std::ssize(line) && (c = spaceCharAt(line, i)).space;) {
    i += c.len;
  }
  return line.substr(static_cast<size_t>(i));
}

// Where the text of `s` ends without its trailing Unicode white space, or
// some point past headingMax when that is further. Trailing white space is
// found walking forward: only where the last other character ends matters,
// and once that passes the cut nothing further can change the result, so
// long lines stop early.
int64_t trimmedEnd(std::string_view s) {
  int64_t end = 0;
  for (int64_t j = 0; j < std::ssize(s) && end <= headingMax;) {
    const Utf8Char c = decodeAt(s, j);
    j += c.len;
    if (!isWhiteSpace(c.cp)) {
      end = j;
    }
  }
  return end;
}

// The first `end` bytes of `s` (from trimmedEnd), cut to headingMax bytes
// plus "..." when longer.
std::string cutHeading(std::string_view s, int64_t end) {
  if (end <= headingMax) {
    return std::string(s.substr(0, static_cast<size_t>(end)));
  }
  std::string out(s.substr(0, headingMax));
  out += "...";
  return out;
}

// Where the bytes of unit i of `units` (units of f) stop: at the next
// unit's first byte, or at the end of input. Its tokens are those a scan
// from its `off` cuts before there.
int64_t unitStop(const File& f, const std::vector<Unit>& units, int64_t i) {
  return i + 1 < std::ssize(units) ? units[i + 1].off : std::ssize(f.src);
}

// A line key's separator, and the byte that marks a separator byte inside a
// text as part of the text.
constexpr char keySeparator = '\x1F';
constexpr char keyEscape = '\x1E';

void appendEscaped(std::string& key, std::string_view text) {
  for (char c : text) {
    if (c == keySeparator || c == keyEscape) {
      key += keyEscape;
    }
    key += c;
  }
}

// Whether the tokens cut from [fromX, stopX) of x and from [fromY, stopY)
// of y, each range starting at a token, compare equal one by one.
// Flattened, as the scan is: where two files are laid out differently this
// reads both again, and the per-token calls into the lexer are most of it.
[[gnu::flatten]] bool sameTokens(std::string_view x, int64_t fromX,
                                 int64_t stopX, std::string_view y,
                                 int64_t fromY, int64_t stopY,
                                 const ScanOptions& opt) {
  Lexer lx = lexerFor(x, opt);
  Lexer ly = lexerFor(y, opt);
  lx.pos = fromX;
  ly.pos = fromY;
  Token tx;
  Token ty;
  for (;;) {
    const bool hasX = lx.pos < stopX && nextToken(lx, tx) && tx.off < stopX;
    const bool hasY = ly.pos < stopY && nextToken(ly, ty) && ty.off < stopY;
    if (hasX != hasY) {
      return false;
    }
    if (!hasX) {
      return true;
    }
    if (!sameText(tx.text, ty.text, opt)) {
      return false;
    }
  }
}

// The heading text of one line, if it names a module.
std::optional<std::string> headingText(std::string_view line) {
  const std::string_view s = trimStart(line);
  std::string_view prefix = "module ";
  if (!s.starts_with(prefix)) {
    prefix = "macro ";
    if (!s.starts_with(prefix)) {
      return std::nullopt;
    }
  }
  const int64_t end = trimmedEnd(s);
  // The prefix ends in a space, so the trimmed text keeps it only when
  // something other than white space follows.
  if (end <= std::ssize(prefix)) {
    return std::nullopt;
  }
  return cutHeading(s, end);
}

// Where a hunk's first change is: `line` is its first removed line, or with
// `added` the line before which its first added lines go.
struct FirstChange {
  int64_t line = 0;
  bool added = false;
};

FirstChange firstChange(const Hunk& h) {
  int64_t at = h.a1;
  for (const Segment& s : h.body) {
    if (!s.context) {
      return {.line = at, .added = s.ac == 0};
    }
    at += s.ac;
  }
  return {.line = at, .added = true};
}

// Whether a token cut from [from, to) of src may span lines: only a string
// and a block comment do, so without the first byte of one (a '"', or a '/'
// before a '*', which may lie at `to`) every token there ends on the line it
// starts on, and the range need not be lexed to know it. A '"' or "/*" that
// is not such a token (in an escaped name, in a line comment) only costs the
// lexing.
bool maySpanLines(std::string_view src, int64_t from, int64_t to) {
  if (to <= from) return false;
  const char* s = src.data();
  const char* const stop = s + to;
  if (std::memchr(s + from, '"', static_cast<size_t>(to - from)) != nullptr) {
    return true;
  }
  for (const char* p = s + from;
       (p = static_cast<const char*>(
            std::memchr(p, '/', static_cast<size_t>(stop - p)))) != nullptr;
       ++p) {
    if (p + 1 < s + src.size() && p[1] == '*') return true;
  }
  return false;
}

// The line of a unit's first byte: the line its record names, as the scan
// made it, checked against the line index (two reads) rather than searched
// for; a record that does not fit is searched for.
int64_t firstLine(const File& f, const Unit& u) {
  const int64_t line = u.startLine;
  if (line >= 1 && line <= lineCount(f) && lineStart(f, line) <= u.off &&
      u.off <= f.lineEnds[line - 1]) {
    return line;
  }
  return lineAt(f, u.off);
}

}  // namespace

namespace {

// Where a scan stands between two tokens: the lexer and the splitters. A
// scan can stop before any token and go on from there.
struct ScanCursor {
  Lexer lx{};
  UnitSplitter split{};
  UnitSplitter plainSplit{};
};

ScanCursor cursorFor(std::string_view src, const ScanOptions& opt) {
  return {.lx = lexerFor(src, opt),
          .split = {.opt = opt},
          .plainSplit = {.opt = {.keepComments = opt.keepComments,
                                 .ignoreCase = opt.ignoreCase}}};
}

// The one scan loop's step: every pass that reads a file as Verilog (the
// scan for units and findings, the second check that streams findings, the
// search for enclosing blocks) feeds its tokens through here, in the
// instance of its options' mode, so that how tokens are classified and
// cut, and which units the checks see, is written once. It calls
// onToken(t, kw, starts, statement): `kw` is the token's keyword class,
// `starts` whether it starts a unit, `statement` whether it starts a
// statement as the checks see them. Those are the units of a plain scan
// unless under rtl, so that --content-cuts changes no finding: a scan that
// cuts by content alone follows them with a second, plain splitter, since
// a piece restarts the token count that the 401-token bound reads. Returns
// what onToken returns: false stops the scan there.
template <ScanMode M, typename OnToken>
[[gnu::always_inline]] inline bool feedToken(ScanCursor& c, const Token& t,
                                             const ScanOptions& opt,
                                             OnToken&& onToken) {
  const Keyword kw = keywordOfAs<M>(t.text, opt);
  const bool starts = feedAs<M>(c.split, t, kw);
  bool statement = starts;
  if constexpr (M == ScanMode::Cuts) {
    statement = feedAs<ScanMode::Plain>(c.plainSplit, t, kw);
  } else if constexpr (M == ScanMode::Rtl) {
    statement = starts && startsStatement(c.split);
  }
  return onToken(t, kw, starts, statement);
}

// Every token of f through feedToken, until onToken returns false. The
// lexer's error, if it stopped on one.
template <ScanMode M, typename OnToken>
[[gnu::always_inline]] inline std::optional<Error> scanTokens(
    const File& f, const ScanOptions& opt, OnToken&& onToken) {
  ScanCursor c = cursorFor(f.src, opt);
  Token t;
  while (nextToken(c.lx, t)) {
    if (!feedToken<M>(c, t, opt, onToken)) break;
  }
  return c.lx.err;
}

// Everything the scan for units, findings and items carries from one token
// to the next.
struct ScanState {
  ScanCursor at{};
  Checker check{};
  OpenUnit cur{};
  uint64_t key = fnvBasis;  // the open unit's
  ItemCutter cutter{};
};

// How a scan of a range of tokens ended: before the first token that
// starts at or past its stop (`stopped`, the token in `next`, not fed), or
// at the end of input or on the lexer's error.
struct RangeEnd {
  bool stopped = false;
  Token next{};
};

// The scan for units, findings and items, from where `s` stands up to the
// first token at or past `stop`, the units closed on the way appended to
// `units`. In instances: one for each mode and with or without the item
// cutter (wantItems), so that the per-token work of the others costs a
// plain scan nothing. Flattened: the per-token calls into the lexer, the
// splitter and the checks are the whole cost of a large file, and inlined
// they cost a third less.
template <ScanMode M, bool wantItems>
[[gnu::flatten]] RangeEnd scanRange(ScanState& s, const ScanOptions& opt,
                                    bool wantUnits, bool wantChecks,
                                    int64_t stop, std::vector<Unit>& units) {
  // Locals whose addresses are never taken, written back at the end: kept
  // in `s`, the key went to memory and back for every byte hashed, as the
  // bytes read might have been its own.
  // The same for where the lexer stands, which nextTokenAt keeps out of
  // the Lexer, whose address the lexer's rare paths take.
  ScanCursor at = std::move(s.at);
  OpenUnit cur = s.cur;
  uint64_t key = s.key;
  LexAt lexAt{.pos = at.lx.pos, .line = at.lx.line};
  RangeEnd end;
  Token t;
  for (;;) {
    const LexAt before = lexAt;
    if (!nextTokenAt(at.lx, lexAt, t)) break;
    if (t.off >= stop) {
      lexAt = before;
      end = {.stopped = true, .next = t};
      break;
    }
    feedToken<M>(
        at, t, opt,
        [&](const Token& t, Keyword kw, bool starts, bool statement) {
          if constexpr (wantItems) feedItem(s.cutter, t);
          if (wantUnits) {
            if (starts) {
              closeUnit(cur, key, units);
              cur.unit =
                  Unit{.off = t.off,
                       .startLine = static_cast<uint32_t>(tokenFirstLine(t))};
              cur.open = true;
              key = fnvBasis;
            }
            key = hashTokenAs<M>(key, t.text, opt);
            cur.unit.endLine = static_cast<uint32_t>(t.line);
          }
          if (wantChecks) {
            checkTokenAs<M>(s.check, t, kw, statement);
          }
          return true;
        });
  }
  at.lx.pos = lexAt.pos;
  at.lx.line = lexAt.line;
  s.at = std::move(at);
  s.cur = cur;
  s.key = key;
  return end;
}

// The result of a scan that has fed every token into `s` (the lexer's
// error, if it has one).
Result<Scan> finishScan(ScanState& s, Scan& out, bool wantItems,
                        bool wantChecks) {
  if (s.at.lx.err) return {.err = s.at.lx.err};
  closeUnit(s.cur, s.key, out.units);
  if (wantItems) out.items = finishItems(s.cutter);
  if (wantChecks) {
    out.issues = finishChecks(s.check);
    out.truncated = s.check.truncated;
  }
  return {.value = std::move(out)};
}

Result<Scan> tooManyLines() {
  return {.err = Error{.msg = "more than " + std::to_string(maxLine - 1) +
                              " lines"}};
}

// Netlists hold a unit every few dozen bytes; a reserve that a sparser
// input never fills costs address space, not memory.
size_t unitsReserve(int64_t bytes) {
  return static_cast<size_t>(bytes / 32 + 16);
}

// What a scan was asked for, and what the threads of scanFiles share.
struct PieceScan {
  ScanOptions opt{};
  bool wantUnits = false;
  bool wantChecks = false;
  bool wantItems = false;
  std::mutex sparing{};
  std::vector<std::vector<Unit>> spare{};  // unit lists to use again
};

// A scan of f from its first byte, with room in `out` for its units.
ScanState startScan(const File& f, const PieceScan& ps, Scan& out) {
  if (ps.wantUnits) reserveLarge(out.units, unitsReserve(std::ssize(f.src)));
  ScanState s{.at = cursorFor(f.src, ps.opt),
              .check = {.opt = ps.opt, .src = f.src}};
  if (ps.wantItems) s.cutter = startItems(ps.opt, std::ssize(f.src));
  return s;
}

// scanRange in the instance for `items`: with or without the item cutter.
template <ScanMode M>
RangeEnd scanTo(ScanState& s, const PieceScan& ps, bool items, int64_t stop,
                std::vector<Unit>& units) {
  return items ? scanRange<M, true>(s, ps.opt, ps.wantUnits, ps.wantChecks,
                                    stop, units)
               : scanRange<M, false>(s, ps.opt, ps.wantUnits, ps.wantChecks,
                                     stop, units);
}

}  // namespace

Result<Scan> scanFile(const File& f, const ScanOptions& opt, bool wantUnits,
                      bool wantChecks, bool wantItems) {
  if (lineCount(f) >= maxLine) return tooManyLines();
  PieceScan ps{.opt = opt,
               .wantUnits = wantUnits,
               .wantChecks = wantChecks,
               .wantItems = wantItems};
  Scan out;
  ScanState s = startScan(f, ps, out);
  withScanMode(opt, [&](auto m) {
    scanTo<m.value>(s, ps, wantItems, std::numeric_limits<int64_t>::max(),
                    out.units);
  });
  return finishScan(s, out, wantItems, wantChecks);
}

namespace {

// A large file is scanned in pieces, several at once. A piece's scan starts
// where a piece of a netlist most often starts, at a line after one that
// ends in ';', as checks and splitters stand between two statements of a
// module (checksBetweenStatements, a fresh splitter). The pieces are then
// joined in order: where the scan of the pieces before one stands as its
// own start assumed, in everything that can still count, and reads the
// same next token, the piece is taken as scanned; otherwise the scan goes
// on over the piece's bytes itself, as one scan would. So the result is
// that of one scan whatever the file holds, and only the speed depends on
// how often the assumption holds.

// A file is cut into pieces of at least this many bytes: smaller ones
// would gain less than they cost to join.
constexpr int64_t pieceMinimum = int64_t{1} << 20;

// Inputs smaller than this together are scanned on one thread: starting a
// thread costs more than it saves on them, and most comparisons are of
// such files.
constexpr int64_t parallelScanBytes = int64_t{1} << 20;

// How far past where a piece should start its start is looked for.
constexpr int64_t startSearchLines = 4096;

struct Piece {
  int64_t from = 0;  // its first byte
  int64_t line = 1;  // the line of that byte
  int64_t to = 0;    // where the next piece starts
  ScanState state{};
  std::vector<Unit> units{};
  std::optional<Token> first{};  // the first token from `from`
  RangeEnd end{};
  std::atomic<bool> done{false};
};

// One file's scan: its pieces, and the scan of those joined so far (the
// first piece scans into it directly).
struct FileJob {
  const File* f = nullptr;
  Scan out{};
  ScanState state{};
  RangeEnd end{};
  std::vector<Piece> pieces{};
  size_t joined = 0;
  std::mutex joining{};
  std::atomic<bool> outOfMemory{false};
  bool tooLong = false;
  int64_t taken = 0;  // pieces taken as scanned
};

std::vector<Unit> takeUnits(PieceScan& ps, int64_t bytes) {
  std::vector<Unit> v;
  {
    const std::lock_guard lock(ps.sparing);
    if (!ps.spare.empty()) {
      v = std::move(ps.spare.back());
      ps.spare.pop_back();
    }
  }
  v.clear();
  if (v.capacity() < unitsReserve(bytes)) reserveLarge(v, unitsReserve(bytes));
  return v;
}

void spareUnits(PieceScan& ps, std::vector<Unit>&& v) {
  const std::lock_guard lock(ps.sparing);
  ps.spare.push_back(std::move(v));
}

// Whether line `n` (0-based) of f ends in ';', blanks aside.
bool endsInSemicolon(const File& f, int64_t n) {
  const int64_t begin = n == 0 ? 0 : f.lineEnds[n - 1] + 1;
  for (int64_t k = f.lineEnds[n]; k > begin; --k) {
    const char c = f.src[k - 1];
    if (c != ' ' && c != '\t' && c != '\r') return c == ';';
  }
  return false;
}

// Where f's pieces after the first start: about every `step` bytes, at the
// start of a line after one that ends in ';'. Ascending.
std::vector<int64_t> pieceStarts(const File& f, int64_t step) {
  std::vector<int64_t> out;
  const int64_t size = std::ssize(f.src);
  const auto ends = f.lineEnds.begin();
  int64_t n = 0;
  for (int64_t target = step; target + step / 2 < size; target += step) {
    n = std::max(n,
                 std::lower_bound(ends + n, f.lineEnds.end(), target) - ends);
    for (int64_t tries = 0; n < lineCount(f) && tries < startSearchLines;
         ++n, ++tries) {
      if (endsInSemicolon(f, n)) {
        if (f.lineEnds[n] + 1 < size) out.push_back(f.lineEnds[n] + 1);
        ++n;
        break;
      }
    }
  }
  return out;
}

// Sets up `job` for f, its pieces starting at `starts` after the first.
void planJob(FileJob& job, const File& f, const PieceScan& ps,
             const std::vector<int64_t>& starts) {
  job.f = &f;
  job.tooLong = lineCount(f) >= maxLine;
  if (job.tooLong) return;
  job.state = startScan(f, ps, job.out);
  job.pieces = std::vector<Piece>(starts.size() + 1);
  for (size_t k = 0; k < job.pieces.size(); ++k) {
    Piece& p = job.pieces[k];
    p.from = k == 0 ? 0 : starts[k - 1];
    p.line = k == 0 ? 1 : lineAt(f, p.from);
    p.to = k < starts.size() ? starts[k] : std::numeric_limits<int64_t>::max();
  }
}

// Scans piece k of `job`: the first into the job's own scan, any other
// from the state it assumes.
template <ScanMode M>
void scanPiece(FileJob& job, size_t k, PieceScan& ps) {
  Piece& p = job.pieces[k];
  if (job.tooLong || job.outOfMemory) return;
  if (k == 0) {
    job.end = scanTo<M>(job.state, ps, ps.wantItems, p.to, job.out.units);
    return;
  }
  const File& f = *job.f;
  p.state = {.at = cursorFor(f.src, ps.opt),
             .check = checksBetweenStatements(ps.opt, f.src)};
  p.state.at.lx.pos = p.from;
  p.state.at.lx.line = p.line;
  Lexer peek = p.state.at.lx;
  if (Token t; nextToken(peek, t)) p.first = t;
  if (ps.wantUnits) {
    p.units = takeUnits(ps, std::min(p.to, std::ssize(f.src)) - p.from);
  }
  p.end = scanTo<M>(p.state, ps, false, p.to, p.units);
}

// Whether piece `p` goes on from where `job`'s scan stands: that scan
// stopped before the token the piece began with, and stands as the piece
// assumed in everything that can still count.
bool fits(const FileJob& job, const Piece& p, const PieceScan& ps) {
  const ScanState& s = job.state;
  return job.end.stopped && p.first && p.first->off == job.end.next.off &&
         p.first->line == job.end.next.line && standsBetweenUnits(s.at.split) &&
         standsBetweenUnits(s.at.plainSplit) &&
         (!ps.wantChecks || standsBetweenStatements(s.check));
}

// Joins piece k (k > 0) to the scan of those before it in `job`.
template <ScanMode M>
void joinPiece(FileJob& job, size_t k, PieceScan& ps) {
  Piece& p = job.pieces[k];
  // A scan that failed, or reached the end of input before the piece,
  // has nothing to take from it.
  if (!job.tooLong && !job.outOfMemory && !job.state.at.lx.err &&
      job.end.stopped) {
    if (fits(job, p, ps)) {
      if (ps.wantUnits) {
        closeUnit(job.state.cur, job.state.key, job.out.units);
        job.out.units.insert(job.out.units.end(), p.units.begin(),
                             p.units.end());
      }
      if (ps.wantChecks) goOnAs(job.state.check, std::move(p.state.check));
      job.state.at = std::move(p.state.at);
      job.state.cur = p.state.cur;
      job.state.key = p.state.key;
      job.end = p.end;
      ++job.taken;
    } else {
      job.end = scanTo<M>(job.state, ps, false, p.to, job.out.units);
    }
  }
  if (p.units.capacity() > 0) spareUnits(ps, std::move(p.units));
  p.state = {};
}

// Joins every piece of `job` that is scanned and follows those joined,
// unless another thread is joining them: it then goes on with those this
// one finished. `all` waits for that thread instead, for the last sweep.
template <ScanMode M>
void joinReady(FileJob& job, PieceScan& ps, bool all) {
  for (;;) {
    std::unique_lock lock(job.joining, std::defer_lock);
    if (all) {
      lock.lock();
    } else if (!lock.try_lock()) {
      return;
    }
    while (job.joined < job.pieces.size() &&
           job.pieces[job.joined].done.load(std::memory_order_acquire)) {
      if (job.joined > 0) joinPiece<M>(job, job.joined, ps);
      ++job.joined;
    }
    const size_t next = job.joined;
    lock.unlock();
    if (next == job.pieces.size() ||
        !job.pieces[next].done.load(std::memory_order_acquire)) {
      return;
    }
  }
}

template <ScanMode M>
void runJobs(std::vector<FileJob>& jobs, PieceScan& ps, int threads) {
  // The pieces of all files taken in turn, so that the first pieces of
  // every file, which the joins wait for, come first.
  std::vector<std::pair<size_t, size_t>> tasks;
  for (size_t k = 0;; ++k) {
    const size_t before = tasks.size();
    for (size_t j = 0; j < jobs.size(); ++j) {
      if (k < jobs[j].pieces.size()) tasks.emplace_back(j, k);
    }
    if (tasks.size() == before) break;
  }
  std::atomic<size_t> taken{0};
  const auto work = [&] {
    for (size_t i; (i = taken.fetch_add(1)) < tasks.size();) {
      FileJob& job = jobs[tasks[i].first];
      // Running out of memory on a thread must not throw there: it is
      // said in the file's scan, as on one thread.
      try {
        scanPiece<M>(job, tasks[i].second, ps);
      } catch (const std::bad_alloc&) {
        job.outOfMemory = true;
      }
      job.pieces[tasks[i].second].done.store(true, std::memory_order_release);
      try {
        joinReady<M>(job, ps, false);
      } catch (const std::bad_alloc&) {
        job.outOfMemory = true;
      }
    }
  };
  std::vector<std::thread> pool;
  const auto helpers = static_cast<size_t>(std::max(threads, 1) - 1);
  for (size_t k = 0; k < std::min(helpers, tasks.size()); ++k) {
    pool.emplace_back(work);
  }
  work();
  for (std::thread& t : pool) t.join();
  for (FileJob& job : jobs) {
    try {
      joinReady<M>(job, ps, true);
    } catch (const std::bad_alloc&) {
      job.outOfMemory = true;
    }
  }
}

FileScan resultOf(FileJob& job, PieceScan& ps) {
  if (job.tooLong) return {.scan = tooManyLines()};
  if (job.outOfMemory) return {.outOfMemory = true};
  try {
    return {.scan = finishScan(job.state, job.out, ps.wantItems, ps.wantChecks),
            .piecesTaken = job.taken};
  } catch (const std::bad_alloc&) {
    return {.outOfMemory = true};
  }
}

std::vector<FileScan> runScans(std::span<const File* const> files,
                               PieceScan& ps,
                               const std::vector<std::vector<int64_t>>& starts,
                               int threads) {
  std::vector<FileJob> jobs(files.size());
  for (size_t j = 0; j < files.size(); ++j) {
    planJob(jobs[j], *files[j], ps, starts[j]);
  }
  withScanMode(ps.opt, [&](auto m) { runJobs<m.value>(jobs, ps, threads); });
  std::vector<FileScan> out;
  for (FileJob& job : jobs) out.push_back(resultOf(job, ps));
  return out;
}

int scanThreads() {
  return static_cast<int>(std::min<size_t>(shareThreads(), 16));
}

}  // namespace

std::vector<FileScan> scanFiles(std::span<const File* const> files,
                                const ScanOptions& opt, bool wantUnits,
                                bool wantChecks, bool wantItems) {
  PieceScan ps{.opt = opt,
               .wantUnits = wantUnits,
               .wantChecks = wantChecks,
               .wantItems = wantItems};
  int64_t total = 0;
  for (const File* f : files) total += std::ssize(f->src);
  const int threads = total < parallelScanBytes ? 1 : scanThreads();
  // Only the checks outside rtl know where a statement leaves them, and
  // items are cut in one pass.
  const bool cut = threads > 1 && !opt.rtl && !wantItems;
  const int64_t step = std::max(pieceMinimum, total / (threads * 16));
  std::vector<std::vector<int64_t>> starts(files.size());
  for (size_t j = 0; j < files.size(); ++j) {
    if (cut && lineCount(*files[j]) < maxLine) {
      starts[j] = pieceStarts(*files[j], step);
    }
  }
  return runScans(files, ps, starts, threads);
}

FileScan scanInPieces(const File& f, const ScanOptions& opt, bool wantUnits,
                      bool wantChecks, std::span<const int64_t> starts,
                      int threads) {
  PieceScan ps{.opt = opt, .wantUnits = wantUnits, .wantChecks = wantChecks};
  const File* files[] = {&f};
  const std::vector<std::vector<int64_t>> at = {
      std::vector<int64_t>(starts.begin(), starts.end())};
  return std::move(runScans(files, ps, at, threads)[0]);
}

void streamIssues(const File& f, const ScanOptions& opt,
                  std::optional<CheckGroup> group,
                  const std::function<void(const Issue&)>& sink) {
  Checker check{.opt = opt, .src = f.src, .sink = sink, .only = group};
  withScanMode(opt, [&](auto m) {
    // The file scanned without error before; it does again.
    (void)scanTokens<m.value>(
        f, opt, [&](const Token& t, Keyword kw, bool, bool statement) {
          checkTokenAs<m.value>(check, t, kw, statement);
          return true;
        });
  });
  finishChecks(check);
}

void visitFindings(const File& f, const Scan& s, const ScanOptions& opt,
                   const std::function<void(const Issue&)>& visit) {
  for (CheckGroup g : allCheckGroups) {
    if (s.truncated[groupIndex(g)]) {
      streamIssues(f, opt, g, visit);
      continue;
    }
    for (const Issue& i : s.issues) {
      if (checkGroup(i.kind) == g) visit(i);
    }
  }
}

LineKeys unitLineKeys(const File& f, const std::vector<Unit>& units, int64_t i,
                      const ScanOptions& opt) {
  return runLineKeys(f, units, i, i + 1, opt);
}

LineKeys runLineKeys(const File& f, const std::vector<Unit>& units,
                     int64_t from, int64_t to, const ScanOptions& opt) {
  const Unit& u = units[from];
  const int64_t first = u.startLine;
  const int64_t last = std::max<int64_t>(units[to - 1].endLine, first);
  const int64_t stop = unitStop(f, units, to - 1);
  LineKeys out{.first = first, .count = last - first + 1};
  for (int64_t k = from; k + 1 < to; ++k) {
    const int64_t end = std::max<int64_t>(units[k].endLine, units[k].startLine);
    if (units[k + 1].startLine > end + 1) {
      out.gaps.push_back({end + 1, units[k + 1].startLine - int64_t{1}});
    }
  }
  Lexer lx = lexerFor(f.src, opt);
  lx.pos = u.off;
  lx.line = lineAt(f, u.off);
  Token t;
  // The tokens from the first unit's first byte up to the byte after the
  // last unit are theirs; the lexer's token lines never decrease, so each
  // line's texts come together and in order. A token that spans lines (a
  // block comment kept, a string) counts on each of them, so that none of
  // its lines can pass for unchanged when it changed.
  while (lx.pos < stop && nextToken(lx, t) && t.off < stop) {
    const int64_t from = std::max(tokenFirstLine(t), first);
    const int64_t to = std::min(t.line, last);
    for (int64_t ln = from; ln <= to; ++ln) {
      if (out.lines.empty() || out.lines.back().line != ln) {
        out.lines.push_back({ln, {}});
      } else {
        out.lines.back().key += keySeparator;
      }
      appendEscaped(out.lines.back().key, comparedText(t.text, opt));
    }
  }
  return out;
}

std::vector<CutSpan> cutsBefore(const File& f, const std::vector<Unit>& units,
                                int64_t u) {
  const int64_t n = std::ssize(units);
  const int64_t lo = u == 0 ? 1 : int64_t{units[u - 1].endLine} + 1;
  const int64_t hi = u == n ? lineCount(f) + 1 : firstLine(f, units[u]);
  std::vector<CutSpan> out;
  if (lo > hi) {
    return out;
  }
  // Comments are tokens here whatever the comparison does with them: a
  // boundary inside one is no place to cut.
  const int64_t from = u == 0 ? 0 : units[u - 1].off;
  const int64_t stop = u == n ? std::ssize(f.src) : units[u].off;
  if (!maySpanLines(f.src, from, stop)) {
    return {{lo, hi}};
  }
  Lexer lx{.src = f.src,
           .keepComments = true,
           .pos = from,
           .line = u == 0 ? 1 : firstLine(f, units[u - 1])};
  int64_t next = lo;  // the first boundary not yet given out or ruled out
  Token t;
  while (lx.pos < stop && nextToken(lx, t) && t.off < stop) {
    const int64_t first =
        t.line - std::count(f.src.begin() + t.off, f.src.begin() + t.end, '\n');
    if (first == t.line || t.line < lo) {
      continue;
    }
    // Boundaries first + 1 .. t.line lie inside the token.
    if (first >= next && first <= hi) {
      out.push_back({next, first});
    }
    next = std::max(next, t.line + 1);
  }
  if (next <= hi) {
    out.push_back({next, hi});
  }
  return out;
}

char openAt(const File& f, const std::vector<Unit>& units, int64_t line) {
  if (line <= 1 || line > lineCount(f)) {
    return 0;
  }
  // The newline that ends the line above: a token that holds it spans the
  // boundary.
  const int64_t nl = lineStart(f, line) - 1;
  const auto after = std::partition_point(
      units.begin(), units.end(), [nl](const Unit& u) { return u.off <= nl; });
  const int64_t from = after == units.begin() ? 0 : std::prev(after)->off;
  // The newline itself starts no token.
  if (!maySpanLines(f.src, from, nl)) {
    return 0;
  }
  // Token lines are not read here: the lexer counts from anywhere.
  Lexer lx{.src = f.src, .keepComments = true, .pos = from};
  Token t;
  while (nextToken(lx, t) && t.off <= nl) {
    if (t.end > nl) {
      return f.src[t.off];
    }
  }
  return 0;
}

bool sameUnit(const File& a, const std::vector<Unit>& ua, int64_t i,
              const File& b, const std::vector<Unit>& ub, int64_t j,
              const ScanOptions& opt) {
  const int64_t stopA = unitStop(a, ua, i);
  const int64_t stopB = unitStop(b, ub, j);
  // The same bytes make the same tokens, with no scan. The lexer's state at
  // a unit's first byte is its position alone (the line number changes no
  // text), and it cuts each token reading forward from there: a name or
  // number up to the byte after it, a string or block comment up to its
  // close, a '/' or an apostrophe under rtl with a byte or two after it. So
  // two runs over the same bytes cut the same tokens until one reads past
  // their end. There, each side's scan started the next unit's first token,
  // so on each side the read found nothing that goes on: a token, a comment
  // or a based literal that took in a byte past the end would cover the
  // start of that token. Both sides stop at the end alike, whatever bytes
  // follow. (At the end of input there is nothing to read past.)
  const std::string_view bytesA(a.src.data() + ua[i].off,
                                static_cast<size_t>(stopA - ua[i].off));
  const std::string_view bytesB(b.src.data() + ub[j].off,
                                static_cast<size_t>(stopB - ub[j].off));
  return bytesA == bytesB ||
         sameTokens(a.src, ua[i].off, stopA, b.src, ub[j].off, stopB, opt);
}

bool sameUnitBytes(const File& a, const std::vector<Unit>& ua, int64_t i,
                   const File& b, const std::vector<Unit>& ub, int64_t j,
                   int64_t n) {
  const int64_t baseA = ua[i].off;
  const int64_t baseB = ub[j].off;
  for (int64_t k = 1; k < n; ++k) {
    if (ua[i + k].off - baseA != ub[j + k].off - baseB) return false;
  }
  const int64_t stopA = unitStop(a, ua, i + n - 1);
  const int64_t stopB = unitStop(b, ub, j + n - 1);
  return std::string_view(a.src.data() + baseA,
                          static_cast<size_t>(stopA - baseA)) ==
         std::string_view(b.src.data() + baseB,
                          static_cast<size_t>(stopB - baseB));
}

int64_t unitLetters(const File& f, const std::vector<Unit>& units, int64_t i,
                    const ScanOptions& opt, int64_t enough) {
  const int64_t stop = unitStop(f, units, i);
  Lexer lx = lexerFor(f.src, opt);
  lx.pos = units[i].off;
  lx.line = units[i].startLine;
  Token t;
  int64_t n = 0;
  while (n < enough && lx.pos < stop && nextToken(lx, t) && t.off < stop) {
    for (char c : t.text) {
      n += (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
           (c >= 'A' && c <= 'Z');
    }
  }
  return n;
}

std::vector<Heading> moduleHeadings(const File& f, int64_t upTo) {
  const int64_t n = std::max<int64_t>(std::min(upTo, lineCount(f)), 0);
  // Each share of lines finds its own headings, joined in order.
  std::vector<std::vector<Heading>> parts(
      (static_cast<size_t>(n) + headingLinesPerShare - 1) /
      headingLinesPerShare);
  forEachRange(
      static_cast<size_t>(n), headingLinesPerShare,
      [&](size_t first, size_t end) {
        std::vector<Heading>& part = parts[first / headingLinesPerShare];
        for (auto k = static_cast<int64_t>(first) + 1;
             k <= static_cast<int64_t>(end); ++k) {
          if (std::optional<std::string> h = headingText(lineOf(f, k))) {
            part.push_back({k, std::move(*h)});
          }
        }
      });
  std::vector<Heading> out;
  for (std::vector<Heading>& part : parts) {
    out.insert(out.end(), std::make_move_iterator(part.begin()),
               std::make_move_iterator(part.end()));
  }
  return out;
}

std::vector<Heading> enclosingHeadings(const File& f,
                                       const std::vector<Hunk>& hunks,
                                       const ScanOptions& opt) {
  std::vector<int64_t> found(hunks.size());  // the block's line, 0 for none
  // The checks' own view of blocks; each finding goes to a sink that drops
  // it, so none is kept.
  Checker check{.opt = opt, .src = f.src, .sink = [](const Issue&) {}};
  // inner[k]: the line of the innermost block that names a scope among
  // check.blocks[0..k], or 0; kept in step with the stack as it changes.
  std::vector<int64_t> inner;
  const auto innermost = [&inner] { return inner.empty() ? 0 : inner.back(); };
  size_t q = 0;
  // For a hunk whose first change removes line L: the innermost block open
  // before L's tokens, and whether one that opened on L ended there too. A
  // block opened on L is the innermost that holds L, whether it ends there
  // or not. (An opener that ":" undoes, as in "interface::", is gone by the
  // time an end keyword comes.)
  int64_t before = -1;
  bool endedOnLine = false;
  FirstChange c = hunks.empty() ? FirstChange{} : firstChange(hunks[0]);
  // Settles each hunk from q on whose first change the tokens fed so far
  // decide, those tokens being the ones of the lines before `next`; false
  // once every hunk is settled.
  const auto settle = [&](int64_t next) {
    while (true) {
      if (c.added) {
        if (next < c.line) return true;
        found[q] = innermost();
      } else {
        if (before < 0 && next >= c.line) before = innermost();
        if (next <= c.line) return true;
        found[q] = innermost() == c.line || endedOnLine ? c.line : before;
        before = -1;
        endedOnLine = false;
      }
      if (++q == hunks.size()) return false;
      c = firstChange(hunks[q]);
    }
  };
  if (!hunks.empty()) {
    withScanMode(opt, [&](auto m) {
      // On a lexer error the hunks left are settled as at the end of input.
      (void)scanTokens<m.value>(
          f, opt, [&](const Token& t, Keyword kw, bool, bool statement) {
            if (!settle(t.line)) return false;
            if (!c.added && isEndKeyword(kw) && innermost() == c.line) {
              endedOnLine = true;
            }
            checkTokenAs<m.value>(check, t, kw, statement);
            inner.resize(std::min(inner.size(), check.blocksKept));
            while (inner.size() < check.blocks.size()) {
              const BlockOpen& b = check.blocks[inner.size()];
              inner.push_back(namesScope(b) ? b.line : innermost());
            }
            return true;
          });
    });
    if (q < hunks.size()) settle(std::numeric_limits<int64_t>::max());
  }
  std::vector<Heading> out;
  out.reserve(hunks.size());
  for (size_t k = 0; k < hunks.size(); ++k) {
    std::string text;
    if (found[k] > 0) {
      const std::string_view s = trimStart(lineOf(f, found[k]));
      text = cutHeading(s, trimmedEnd(s));
    }
    out.push_back({hunks[k].a1, std::move(text)});
  }
  return out;
}

}  // namespace skein
