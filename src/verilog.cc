#include "verilog.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "unicode.h"

namespace skein {
namespace {

// Longest heading text shown before it is cut.
constexpr int64_t headingMax = 48;

// Units keep their lines in 32 bits; no input reaches that many lines
// before it runs out of address space for its line index, but the bound
// is checked rather than assumed.
constexpr int64_t maxLine = std::numeric_limits<uint32_t>::max();

// The unit being built: its first token and lines. Its key is kept apart
// while it grows (see scanAs).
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
  while (i < std::ssize(line)) {
    const Utf8Char c = decodeAt(line, i);
    if (!isWhiteSpace(c.cp)) {
      break;
    }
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

}  // namespace

namespace {

// The one scan loop: every pass that reads a file as Verilog (the scan for
// units and findings, the second check that streams findings, the search
// for enclosing blocks) goes through it, in the instance of its options'
// mode, so that how tokens are classified and cut, and which units the
// checks see, is written once. For each token it calls
// onToken(t, kw, starts, statement): `kw` is its keyword class, `starts`
// whether it starts a unit, `statement` whether it starts a statement as
// the checks see them. Those are the units of a plain scan unless under
// rtl, so that --content-cuts changes no finding: a scan that cuts by
// content alone follows them with a second, plain splitter, since a piece
// restarts the token count that the 401-token bound reads. onToken returns
// false to stop the scan there. The lexer's error, if it stopped on one.
template <ScanMode M, typename OnToken>
[[gnu::always_inline]] inline std::optional<Error> scanTokens(
    const File& f, const ScanOptions& opt, OnToken&& onToken) {
  Lexer lx = lexerFor(f.src, opt);
  UnitSplitter split{.opt = opt};
  UnitSplitter plainSplit{
      .opt = {.keepComments = opt.keepComments, .ignoreCase = opt.ignoreCase}};
  Token t;
  while (nextToken(lx, t)) {
    const Keyword kw = keywordOfAs<M>(t.text, opt);
    const bool starts = feedAs<M>(split, t, kw);
    bool statement = starts;
    if constexpr (M == ScanMode::Cuts) {
      statement = feedAs<ScanMode::Plain>(plainSplit, t, kw);
    } else if constexpr (M == ScanMode::Rtl) {
      statement = starts && startsStatement(split);
    }
    if (!onToken(t, kw, starts, statement)) break;
  }
  return lx.err;
}

// The scan for units, findings and items, in instances: one for each mode
// and with or without the item cutter (wantItems), so that the per-token
// work of the others costs a plain scan nothing. Flattened: the per-token
// calls into the lexer, the splitter and the checks are the whole cost of
// a large file, and inlined they cost a third less.
template <ScanMode M, bool wantItems>
[[gnu::flatten]] Result<Scan> scanAs(const File& f, const ScanOptions& opt,
                                     bool wantUnits, bool wantChecks) {
  Scan out;
  if (lineCount(f) >= maxLine) {
    return {.err = Error{.msg = "more than " + std::to_string(maxLine - 1) +
                                " lines"}};
  }
  if (wantUnits) {
    // Netlists hold a unit every few dozen bytes; a reserve that a sparser
    // input never fills costs address space, not memory.
    reserveLarge(out.units, f.src.size() / 32 + 16);
  }
  Checker check{.opt = opt, .src = f.src};
  OpenUnit cur;
  // The open unit's key, a local whose address is never taken: kept in the
  // unit, it went to memory and back for every byte hashed, as the bytes
  // read might have been its own.
  uint64_t key = fnvBasis;
  ItemCutter cutter;
  if constexpr (wantItems) cutter = startItems(opt, std::ssize(f.src));
  std::optional<Error> err = scanTokens<M>(
      f, opt, [&](const Token& t, Keyword kw, bool starts, bool statement) {
        if constexpr (wantItems) feedItem(cutter, t);
        if (wantUnits) {
          if (starts) {
            closeUnit(cur, key, out.units);
            cur.unit =
                Unit{.off = t.off,
                     .startLine = static_cast<uint32_t>(tokenFirstLine(t))};
            cur.open = true;
            key = fnvBasis;
          }
          key = hashTokenAs<M>(key, t.text, opt);
          cur.unit.endLine = static_cast<uint32_t>(t.line);
        }
        if (wantChecks) checkTokenAs<M>(check, t, kw, statement);
        return true;
      });
  if (err) {
    return {.err = err};
  }
  closeUnit(cur, key, out.units);
  if constexpr (wantItems) out.items = finishItems(cutter);
  if (wantChecks) {
    out.issues = finishChecks(check);
    out.truncated = check.truncated;
  }
  return {.value = std::move(out)};
}

}  // namespace

Result<Scan> scanFile(const File& f, const ScanOptions& opt, bool wantUnits,
                      bool wantChecks, bool wantItems) {
  // Items are asked for only when order is ignored; the instances without
  // them carry no test for them in the loop.
  return withScanMode(opt, [&](auto m) {
    return wantItems ? scanAs<m.value, true>(f, opt, wantUnits, wantChecks)
                     : scanAs<m.value, false>(f, opt, wantUnits, wantChecks);
  });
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
  const int64_t hi = u == n ? lineCount(f) + 1 : lineAt(f, units[u].off);
  std::vector<CutSpan> out;
  if (lo > hi) {
    return out;
  }
  // Comments are tokens here whatever the comparison does with them: a
  // boundary inside one is no place to cut.
  const int64_t from = u == 0 ? 0 : units[u - 1].off;
  const int64_t stop = u == n ? std::ssize(f.src) : units[u].off;
  Lexer lx{
      .src = f.src, .keepComments = true, .pos = from, .line = lineAt(f, from)};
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
  Lexer lx{
      .src = f.src, .keepComments = true, .pos = from, .line = lineAt(f, from)};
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
  std::vector<Heading> out;
  const int64_t n = std::min(upTo, lineCount(f));
  for (int64_t k = 1; k <= n; ++k) {
    if (std::optional<std::string> h = headingText(lineOf(f, k))) {
      out.push_back({k, std::move(*h)});
    }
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
