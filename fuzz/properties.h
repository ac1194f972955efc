// Properties that hold for every input, shared by the fuzz targets (which
// abort on a broken one, so libFuzzer keeps the input) and by the test that
// replays the inputs kept in fuzz/regressions/ on every build. Each check
// returns "" when the property holds, else what broke.
//
// Two input layouts:
// - lex: one file, its first byte also choosing the options of a second
//   scan (1 keep comments, 2 ignore case, 4 rtl, 8 content cuts).
// - diff: byte 0 option bits (1 ignore case, 2 show comments, 4 text mode,
//   8 suppress common lines, 16 no fallback to text on findings, 32 rtl,
//   64 content cuts, 128 moves; rtl implies content cuts, as in the
//   driver), byte 1 the
//   context size (low nibble), byte 2 the side-by-side width - 1; then the
//   first file up to the first 0xFF byte and the second file after it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "compare.h"
#include "file.h"
#include "format.h"
#include "hunks.h"
#include "lexer.h"
#include "text.h"
#include "unicode.h"
#include "verilog.h"

namespace skein::fuzz {

// Fills `f` from bytes in memory as loadFile does from a file.
inline void fill(File& f, std::string_view bytes, std::string path) {
  f.path = std::move(path);
  setText(f, std::string(bytes));
}

// "what (detail)", or "what" without a detail.
inline std::string fault(std::string_view what, const std::string& detail) {
  std::string s(what);
  if (!detail.empty()) s += " (" + detail + ")";
  return s;
}

inline std::string num(int64_t n) { return std::to_string(n); }

// ---------------------------------------------------------------- lexing

struct Lexed {
  std::vector<Token> tokens{};
  std::optional<Error> err{};
};

// Every token of `src` cut as `opt` says (comments kept or not, rtl or
// not) from `pos` (on line `line`) up to the first that starts at or after
// `until`.
inline Lexed lexFrom(std::string_view src, const ScanOptions& opt,
                     int64_t pos = 0, int64_t line = 1,
                     int64_t until = std::numeric_limits<int64_t>::max()) {
  Lexed out;
  Lexer lx = lexerFor(src, opt);
  lx.pos = pos;
  lx.line = line;
  Token t;
  while (nextToken(lx, t) && t.off < until) out.tokens.push_back(t);
  out.err = lx.err;
  return out;
}

// Whether a comment token stays in a scan without keepComments: a tool
// pragma does under rtl.
inline bool keptWithoutComments(std::string_view comment,
                                const ScanOptions& opt) {
  return opt.rtl && isPragma(comment, opt.pragmas);
}

// The length of a based literal's head at the apostrophe at `at` of `src`
// (the apostrophe, an optional s, then b, o, d or h, either case), or 0
// when no base follows.
inline int64_t baseHead(std::string_view src, int64_t at) {
  auto lower = [&](int64_t k) {
    const char c = k < std::ssize(src) ? src[k] : ' ';
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  };
  int64_t k = at + 1;
  if (lower(k) == 's') ++k;
  const bool base =
      std::string_view("bodh").find(lower(k)) != std::string::npos;
  return base ? k + 1 - at : 0;
}

inline bool sameToken(const Token& x, const Token& y) {
  return x.off == y.off && x.end == y.end && x.line == y.line &&
         x.text == y.text;
}

// Token spans increase inside the input with only white space between them
// (and dropped comments, unless kept), each token on the line where its
// last byte is, viewing its own bytes (a line comment without its trailing
// white space) or the constant text of one high byte. Comments are tokens
// only when kept, or as pragmas under rtl; an apostrophe is a token of its
// own, except under rtl before a base, where it starts a based literal.
inline std::string tokenFaults(const File& f, const std::vector<Token>& toks,
                               const ScanOptions& opt) {
  const bool keepComments = opt.keepComments;
  const std::string_view src = f.src;
  int64_t prevEnd = 0;
  for (const Token& t : toks) {
    const std::string at = "token at " + num(t.off);
    if (!(prevEnd <= t.off && t.off < t.end && t.end <= std::ssize(src))) {
      return fault("token spans increase inside the input", at);
    }
    for (int64_t i = prevEnd; i < t.off && keepComments; ++i) {
      if (std::string_view(" \t\r\f\v\n").find(src[i]) == std::string::npos) {
        return fault("only white space between kept tokens", at);
      }
    }
    if (t.line != lineAt(f, t.end - 1)) {
      return fault("token line is the line of its last byte", at);
    }
    const std::string_view own = src.substr(t.off, t.end - t.off);
    const bool inSrc =
        t.text.data() >= src.data() && t.text.data() < src.data() + src.size();
    if (inSrc) {
      if (t.text.data() != own.data() || t.text.empty() ||
          !own.starts_with(t.text) || (t.text != own && !isComment(own))) {
        return fault("token text is its span, a comment's maybe trimmed", at);
      }
    } else if (!(own.size() == 1 &&
                 static_cast<unsigned char>(own[0]) >= 0x80 &&
                 t.text.size() == 2)) {
      return fault("a text outside the input stands for one high byte", at);
    }
    if (!keepComments && isComment(own) && !keptWithoutComments(t.text, opt)) {
      return fault("comments are dropped unless kept or rtl pragmas", at);
    }
    if (own.starts_with('\'')) {
      const int64_t head = opt.rtl ? baseHead(src, t.off) : 0;
      if (head > 0 ? std::ssize(own) < head : own.size() != 1) {
        return fault(
            "an apostrophe starts a based literal under rtl before a base, "
            "else stands alone",
            at);
      }
    }
    if (hashToken(fnvBasis, t.text, opt) !=
        fnvText(fnvBasis, comparedText(t.text, opt))) {
      return fault("a token hashes as its compared text", at);
    }
    prevEnd = t.end;
  }
  return "";
}

// The tokens scanned without comments are those scanned with them, less
// the comments (but for pragmas under rtl), unchanged.
inline std::string droppedCommentFaults(const std::vector<Token>& kept,
                                        const std::vector<Token>& plain,
                                        const ScanOptions& opt) {
  size_t k = 0;
  for (const Token& t : kept) {
    if (isComment(t.text) && !keptWithoutComments(t.text, opt)) continue;
    if (k >= plain.size() || !sameToken(t, plain[k])) {
      return fault("dropping comments leaves the other tokens",
                   "token at " + num(t.off));
    }
    ++k;
  }
  return k == plain.size() ? "" : "dropping comments adds no token";
}

// Units cover `toks` (the file's tokens under opt) in order; each unit's key
// and lines come from its own tokens, a scan from its `off` on the line
// there gives exactly those tokens, and the public splitter starts units at
// the same tokens.
inline std::string unitFaults(const File& f, const std::vector<Unit>& units,
                              const std::vector<Token>& toks,
                              const ScanOptions& opt) {
  std::vector<int64_t> starts;
  UnitSplitter sp{.opt = opt};
  for (const Token& t : toks) {
    if (feed(sp, t, keywordOf(t.text, opt))) starts.push_back(t.off);
  }
  if (std::ssize(starts) != std::ssize(units)) {
    return fault("the splitter starts as many units as the scan gives",
                 num(std::ssize(starts)) + " vs " + num(std::ssize(units)));
  }
  size_t next = 0;
  for (size_t k = 0; k < units.size(); ++k) {
    const Unit& u = units[k];
    const std::string at = "unit " + num(static_cast<int64_t>(k));
    if (next >= toks.size() || toks[next].off != u.off || starts[k] != u.off) {
      return fault("a unit starts at the next token", at);
    }
    const int64_t until =
        k + 1 < units.size() ? units[k + 1].off : std::ssize(f.src) + 1;
    size_t end = next;
    uint64_t key = fnvBasis;
    while (end < toks.size() && toks[end].off < until) {
      key = hashToken(key, toks[end].text, opt);
      ++end;
    }
    if (key != u.key) return fault("a unit's key hashes its tokens", at);
    // A unit runs from the line where its first token starts (a comment or
    // string may span lines) to the line where its last token ends.
    int64_t firstLine = toks[next].line;
    for (char c : toks[next].text) firstLine -= c == '\n';
    if (u.startLine != firstLine || u.endLine != toks[end - 1].line) {
      return fault("a unit's lines are its first and last token's", at);
    }
    // Under rtl an end keyword that ends a statement still takes the ":"
    // and label after it, also past the bound.
    const auto count = static_cast<int64_t>(end - next);
    int64_t statement = count;
    if (opt.rtl && count > unitTokenLimit) {
      if (toks[end - 1].text == ":") {
        statement = count - 1;
      } else if (toks[end - 2].text == ":") {
        statement = count - 2;
      }
    }
    const bool labelled =
        statement < count && statement <= unitTokenLimit &&
        isEndKeyword(keywordOf(toks[next + statement - 1].text, opt));
    if (count > unitTokenLimit && !labelled &&
        !toks[next].text.starts_with('`')) {
      return fault("a statement holds at most 401 tokens", at);
    }
    const Lexed again = lexFrom(f.src, opt, u.off, lineAt(f, u.off), until);
    if (again.tokens.size() != end - next) {
      return fault("a scan from a unit's off gives its tokens", at);
    }
    for (size_t j = next; j < end; ++j) {
      if (!sameToken(again.tokens[j - next], toks[j])) {
        return fault("a scan from a unit's off gives its tokens", at);
      }
    }
    next = end;
  }
  return next == toks.size() ? "" : "units cover every token";
}

inline bool sameIssue(const Issue& x, const Issue& y) {
  return x.line == y.line && x.kind == y.kind && x.a == y.a && x.b == y.b &&
         x.at == y.at;
}

// Every finding names a line of the file, and its text says so.
inline std::string issueFaults(const File& f, const std::vector<Issue>& issues,
                               const ScanOptions& opt) {
  for (const Issue& i : issues) {
    if (i.line < 1 || i.line > lineCount(f)) {
      return fault("a finding names a line of the file", num(i.line));
    }
    const std::string text = issueText(i, f.src, opt);
    const std::string head = "line " + num(i.line) + ": ";
    if (!text.starts_with(head) || text.size() == head.size()) {
      return fault("a finding's text names its line", text);
    }
  }
  return "";
}

// The findings that the driver writes again by streaming a group are the
// scan's: streamed all at once and put in group order, they are those the
// scan kept, in its order (for a file where no group was cut short).
inline std::string streamFaults(const File& f, const Scan& s,
                                const ScanOptions& opt) {
  if (std::find(s.truncated.begin(), s.truncated.end(), true) !=
      s.truncated.end()) {
    return "";
  }
  std::vector<Issue> streamed;
  streamIssues(f, opt, std::nullopt,
               [&](const Issue& i) { streamed.push_back(i); });
  std::stable_sort(streamed.begin(), streamed.end(),
                   [](const Issue& x, const Issue& y) {
                     return checkGroup(x.kind) < checkGroup(y.kind);
                   });
  const bool same = std::equal(streamed.begin(), streamed.end(),
                               s.issues.begin(), s.issues.end(), sameIssue);
  return same ? "" : "streamed findings are the scan's";
}

// Where two scans of one file differ: "" when they fail alike or give the
// same units, findings and cut groups.
inline std::string scanDifference(const Result<Scan>& x,
                                  const Result<Scan>& y) {
  if (x.err.has_value() != y.err.has_value() ||
      (x.err && x.err->msg != y.err->msg)) {
    return "errors differ";
  }
  if (x.err) return "";
  const Scan& a = x.value;
  const Scan& b = y.value;
  if (a.units.size() != b.units.size()) {
    return num(std::ssize(a.units)) + " units against " +
           num(std::ssize(b.units));
  }
  for (size_t k = 0; k < a.units.size(); ++k) {
    const Unit& u = a.units[k];
    const Unit& v = b.units[k];
    if (u.key != v.key || u.off != v.off || u.startLine != v.startLine ||
        u.endLine != v.endLine) {
      return "unit " + num(static_cast<int64_t>(k)) + " differs";
    }
  }
  if (!std::equal(a.issues.begin(), a.issues.end(), b.issues.begin(),
                  b.issues.end(), sameIssue)) {
    return "findings differ";
  }
  return a.truncated == b.truncated ? "" : "cut groups differ";
}

// A scan cut into pieces at every line's start, however those fall, is the
// scan of the whole.
inline std::string pieceFaults(const File& f, const ScanOptions& opt,
                               const Result<Scan>& whole) {
  std::vector<int64_t> starts;
  for (int64_t n = 2; n <= lineCount(f); ++n) {
    if (lineStart(f, n) < std::ssize(f.src)) starts.push_back(lineStart(f, n));
  }
  const FileScan pieces = scanInPieces(f, opt, true, true, starts, 1);
  const std::string d = scanDifference(pieces.scan, whole);
  return d.empty() ? "" : fault("a scan in pieces is the scan of the whole", d);
}

// One scan of f under opt: the same failure as the lexer's, else units and
// findings that keep the properties above, and the same whether asked for
// together or alone, or in pieces.
inline std::string scanFaults(const File& f, const ScanOptions& opt) {
  const Lexed lexed = lexFrom(f.src, opt);
  const Result<Scan> s = scanFile(f, opt, true, true);
  if (s.err.has_value() != lexed.err.has_value()) {
    return "the scan fails exactly when the lexer does";
  }
  if (std::string bad = pieceFaults(f, opt, s); !bad.empty()) return bad;
  if (s.err) {
    return s.err->msg == lexed.err->msg ? ""
                                        : "the scan's error is the lexer's";
  }
  std::string bad = unitFaults(f, s.value.units, lexed.tokens, opt);
  if (bad.empty()) bad = issueFaults(f, s.value.issues, opt);
  if (!bad.empty()) return bad;
  const Result<Scan> unitsOnly = scanFile(f, opt, true, false);
  const Result<Scan> checksOnly = scanFile(f, opt, false, true);
  if (!unitsOnly.value.issues.empty() || !checksOnly.value.units.empty()) {
    return "a scan gives only what was asked for";
  }
  if (unitsOnly.value.units.size() != s.value.units.size() ||
      checksOnly.value.issues.size() != s.value.issues.size()) {
    return "units and findings do not depend on each other";
  }
  for (size_t k = 0; k < s.value.units.size(); ++k) {
    if (unitsOnly.value.units[k].key != s.value.units[k].key) {
      return "units do not depend on the checks";
    }
  }
  return streamFaults(f, s.value, opt);
}

// Cutting by content only adds cuts, each after a "," of a statement that
// has reached contentCutMinimum tokens, and exactly the units it adds are
// pieces. Checked against a splitter without content cuts over `toks`
// (cut under opt, which has contentCuts and not rtl) up to the first unit
// that splitter cuts at the token bound: from there on the two count the
// tokens of a statement differently.
inline std::string contentCutFaults(const std::vector<Token>& toks,
                                    const ScanOptions& opt) {
  ScanOptions whole = opt;
  whole.contentCuts = false;
  UnitSplitter plain{.opt = whole};
  UnitSplitter cut{.opt = opt};
  std::string_view prev;
  int64_t before = 0;  // tokens of the uncut statement before this one
  for (const Token& t : toks) {
    const std::string at = "token at " + num(t.off);
    const Keyword kw = keywordOf(t.text, opt);
    const bool p = feed(plain, t, kw);
    const bool c = feed(cut, t, kw);
    if (p) before = 0;
    if (p && !c) return fault("cutting by content keeps every other cut", at);
    if (c && cut.piece == p) {
      return fault("exactly the cuts by content start pieces", at);
    }
    if (c && !p && (prev != "," || before < contentCutMinimum)) {
      return fault("a cut by content follows a comma of a long statement", at);
    }
    if (!plain.directive && plain.count >= unitTokenLimit) break;
    ++before;
    prev = t.text;
  }
  return "";
}

// The instances of the per-token stages for a scan that cuts by content
// behave as the plain ones, the splitter aside (its cuts are
// contentCutFaults'): the same keyword classes, keys and findings over
// `toks`, fed the plain units, as the scan feeds its checks. The checks as
// scans run them, which let most tokens pass quietly, give the findings of
// every check run on every token.
inline std::string instanceFaults(const File& f, const std::vector<Token>& toks,
                                  const ScanOptions& opt) {
  ScanOptions plainOpt = opt;
  plainOpt.rtl = false;
  plainOpt.contentCuts = false;
  ScanOptions cutOpt = plainOpt;
  cutOpt.contentCuts = true;
  UnitSplitter plain{.opt = plainOpt};
  Checker plainCheck{.opt = plainOpt, .src = f.src};
  Checker cutCheck{.opt = cutOpt, .src = f.src};
  Checker fullCheck{.opt = plainOpt, .src = f.src};
  for (const Token& t : toks) {
    const std::string at = "token at " + num(t.off);
    const Keyword kw = keywordOfAs<ScanMode::Plain>(t.text, plainOpt);
    if (keywordOfAs<ScanMode::Cuts>(t.text, cutOpt) != kw) {
      return fault("both instances classify keywords alike", at);
    }
    if (hashTokenAs<ScanMode::Cuts>(fnvBasis, t.text, cutOpt) !=
        hashTokenAs<ScanMode::Plain>(fnvBasis, t.text, plainOpt)) {
      return fault("both instances hash tokens alike", at);
    }
    const bool starts = feedAs<ScanMode::Plain>(plain, t, kw);
    checkTokenAs<ScanMode::Plain>(plainCheck, t, kw, starts);
    checkTokenAs<ScanMode::Cuts>(cutCheck, t, kw, starts);
    checkTokenFullyAs<ScanMode::Plain>(fullCheck, t, kw, starts);
  }
  const std::vector<Issue> x = finishChecks(plainCheck);
  const std::vector<Issue> y = finishChecks(cutCheck);
  const std::vector<Issue> z = finishChecks(fullCheck);
  if (!std::equal(x.begin(), x.end(), y.begin(), y.end(), sameIssue)) {
    return "both instances give the same findings";
  }
  const bool same =
      std::equal(x.begin(), x.end(), z.begin(), z.end(), sameIssue);
  return same ? "" : "tokens that pass quietly change no finding";
}

// The token cursor under opt's rtl (and its case rule for the keys), with
// and without comments: each keeps the token properties, and dropping
// comments drops only those.
inline std::string cursorFaults(const File& f, const ScanOptions& opt) {
  ScanOptions keep = opt;
  ScanOptions drop = opt;
  keep.keepComments = true;
  drop.keepComments = false;
  const Lexed kept = lexFrom(f.src, keep);
  const Lexed plain = lexFrom(f.src, drop);
  if (kept.err.has_value() != plain.err.has_value()) {
    return "keeping comments does not change whether lexing fails";
  }
  std::string bad = tokenFaults(f, kept.tokens, keep);
  if (bad.empty()) bad = tokenFaults(f, plain.tokens, drop);
  if (bad.empty()) {
    bad = droppedCommentFaults(kept.tokens, plain.tokens, opt);
  }
  return bad;
}

// All lexing properties of one lex-target input: the cursor and the scan
// under plain options, then under those of the first byte.
inline std::string lexFaults(std::string_view bytes) {
  File f;
  fill(f, bytes, "in.v");
  std::string bad = cursorFaults(f, ScanOptions{});
  if (bad.empty()) bad = scanFaults(f, ScanOptions{});
  if (bad.empty() && !bytes.empty()) {
    const auto b = static_cast<unsigned char>(bytes[0]);
    const ScanOptions opt{.keepComments = (b & 1) != 0,
                          .ignoreCase = (b & 2) != 0,
                          .rtl = (b & 4) != 0,
                          .contentCuts = (b & 8) != 0};
    if (opt.rtl || opt.ignoreCase) bad = cursorFaults(f, opt);
    if (bad.empty()) bad = scanFaults(f, opt);
    if (bad.empty() && !opt.rtl) {
      const Lexed lexed = lexFrom(f.src, opt);
      bad = instanceFaults(f, lexed.tokens, opt);
      if (bad.empty() && opt.contentCuts) {
        bad = contentCutFaults(lexed.tokens, opt);
      }
    }
  }
  return bad;
}

// ------------------------------------------------------------- comparing

// Lines cut at line feeds; every listing line ends in one.
inline std::optional<std::vector<std::string_view>> splitAtLf(
    std::string_view s) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  while (pos < s.size()) {
    const size_t lf = s.find('\n', pos);
    if (lf == std::string_view::npos) return std::nullopt;
    out.push_back(s.substr(pos, lf - pos));
    pos = lf + 1;
  }
  return out;
}

// Reads the text `want` or a decimal number at `pos` of `s`, advancing it;
// a miss leaves `ok` false.
struct Reader {
  std::string_view s{};
  size_t pos = 0;
  bool ok = true;
};
inline void expect(Reader& r, std::string_view want) {
  if (!r.ok || !r.s.substr(r.pos).starts_with(want)) {
    r.ok = false;
    return;
  }
  r.pos += want.size();
}
inline int64_t number(Reader& r) {
  int64_t n = 0;
  const size_t start = r.pos;
  while (r.ok && r.pos < r.s.size() && r.s[r.pos] >= '0' && r.s[r.pos] <= '9' &&
         r.pos - start < 18) {
    n = n * 10 + (r.s[r.pos++] - '0');
  }
  if (r.pos == start) r.ok = false;
  return n;
}

// The line a normal, unified or context listing prints after a listed line
// that is the last of a file lacking its final line feed.
inline constexpr std::string_view noNewline = "\\ No newline at end of file";

// One line a patch puts in its result: its bytes, and whether the listing
// noted that no line feed ends it.
struct NewLine {
  std::string_view bytes{};
  bool lacksLineFeed = false;
};

// One hunk read back from a listing: first-file lines [a1, a1 + ac) become
// `lines`.
struct ReadHunk {
  int64_t a1 = 0;
  int64_t ac = 0;
  std::vector<NewLine> lines{};
};

// Reads ls[i] as `mark` and line n of f exactly as the file holds it (a
// carriage return before the line feed included), then the note, which
// must follow exactly when that line is the last of a file lacking its
// final line feed; advances i past both and puts the line in `got`. Returns
// what broke, or "".
inline std::string listedFaults(const std::vector<std::string_view>& ls,
                                size_t& i, std::string_view mark, const File& f,
                                int64_t n, NewLine& got) {
  if (n < 1 || n > lineCount(f) || i >= ls.size() || !ls[i].starts_with(mark) ||
      ls[i].substr(mark.size()) != rawLine(f, n)) {
    return "listed lines are the files' own bytes, in order";
  }
  got = NewLine{.bytes = ls[i].substr(mark.size())};
  ++i;
  got.lacksLineFeed = i < ls.size() && ls[i] == noNewline;
  if (got.lacksLineFeed != lacksLineFeed(f, n)) {
    return "the no-newline note follows exactly a last line lacking a line "
           "feed";
  }
  if (got.lacksLineFeed) ++i;
  return "";
}

// Whether a range of `count` lines at line `place` lies in a file of
// `lines` lines, at or after line `from` (an empty range at place up to
// lines + 1).
inline bool rangeInOrder(int64_t place, int64_t count, int64_t lines,
                         int64_t from) {
  return place >= std::max<int64_t>(from, 1) && count >= 0 &&
         place + count - 1 <= lines;
}

// The text a patch tool makes of the first file with each hunk applied, in
// order and without overlap (else nothing): the lines joined by line feeds,
// the last without one when the listing noted that it has none. A note on a
// line that does not end the result (the first file's last line kept as
// context before added lines) says nothing about the result, as patch
// reads it.
inline std::optional<std::string> applyHunks(const File& a,
                                             const std::vector<ReadHunk>& hs) {
  std::vector<NewLine> out;
  int64_t at = 1;
  const auto keep = [&](int64_t until) {
    for (; at < until; ++at) {
      out.push_back({rawLine(a, at), lacksLineFeed(a, at)});
    }
  };
  for (const ReadHunk& h : hs) {
    if (!rangeInOrder(h.a1, h.ac, lineCount(a), at)) return std::nullopt;
    keep(h.a1);
    out.insert(out.end(), h.lines.begin(), h.lines.end());
    at = h.a1 + h.ac;
  }
  keep(lineCount(a) + 1);
  std::string text;
  for (const NewLine& l : out) {
    text += l.bytes;
    text += '\n';
  }
  if (!out.empty() && out.back().lacksLineFeed) text.pop_back();
  return text;
}

// Whether units i of ua (units of a) and j of ub (of b) compare equal,
// read without their keys: the same line in text mode, else the same token
// texts as they compare under opt, each unit's tokens cut afresh from its
// first byte up to the next unit's.
inline bool unitsAlike(const File& a, const std::vector<Unit>& ua, int64_t i,
                       const File& b, const std::vector<Unit>& ub, int64_t j,
                       bool textMode, const ScanOptions& opt) {
  if (textMode) {
    return lineText(a, ua[i].startLine) == lineText(b, ub[j].startLine);
  }
  const auto texts = [&opt](const File& f, const std::vector<Unit>& u,
                            int64_t k) {
    const int64_t until =
        k + 1 < std::ssize(u) ? u[k + 1].off : std::ssize(f.src) + 1;
    std::vector<std::string> out;
    for (const Token& t : lexFrom(f.src, opt, u[k].off, 1, until).tokens) {
      out.push_back(comparedText(t.text, opt));
    }
    return out;
  };
  return texts(a, ua, i) == texts(b, ub, j);
}

// Whether two unit lists compare equal pair by pair (unitsAlike).
inline bool unitListsAlike(const File& a, const std::vector<Unit>& ua,
                           const File& b, const std::vector<Unit>& ub,
                           bool textMode, const ScanOptions& opt) {
  if (ua.size() != ub.size()) return false;
  for (int64_t k = 0; k < std::ssize(ua); ++k) {
    if (!unitsAlike(a, ua, k, b, ub, k, textMode, opt)) return false;
  }
  return true;
}

// Whether the patched text compares equal to the second file under the
// comparison's options: in text mode line for line as the comparison reads
// lines (lineText: a carriage return before the line feed is no part of a
// line, nor is a missing final line feed a difference), else by unit keys.
inline std::string patchedFaults(const std::string& patched, const File& b,
                                 bool textMode, const ScanOptions& opt) {
  File pf;
  fill(pf, patched, "patched.v");
  if (textMode) {
    bool same = lineCount(pf) == lineCount(b);
    for (int64_t n = 1; same && n <= lineCount(b); ++n) {
      same = lineText(pf, n) == lineText(b, n);
    }
    return same ? "" : "patched lines differ";
  }
  const Result<Scan> ps = scanFile(pf, opt, true, false);
  const Result<Scan> ws = scanFile(b, opt, true, false);
  if (ps.err || ws.err) return "the patched file does not lex";
  const bool same =
      unitListsAlike(pf, ps.value.units, b, ws.value.units, false, opt);
  return same ? "" : "the patched file compares different";
}

// Ops lie inside both files in file order, each with lines, its kind from
// its counts and its unit runs inside the unit lists; none exactly when the
// units compare equal pair by pair, whatever their keys. In text mode they
// turn the first file's lines into the second's.
inline std::string opFaults(const File& a, const std::vector<Unit>& ua,
                            const File& b, const std::vector<Unit>& ub,
                            const std::vector<Op>& ops, bool textMode,
                            const ScanOptions& opt) {
  int64_t nextA = 1;
  int64_t nextB = 1;
  for (const Op& op : ops) {
    const std::string at = "op " + num(op.a1) + "," + num(op.ac) + " " +
                           num(op.b1) + "," + num(op.bc);
    if (op.ac < 0 || op.bc < 0 || op.ac + op.bc == 0 ||
        op.kind != opKind(op.ac, op.bc)) {
      return fault("an op has lines and the kind they make", at);
    }
    if (op.a1 < nextA || op.a1 + op.ac - 1 > lineCount(a) || op.b1 < nextB ||
        op.b1 + op.bc - 1 > lineCount(b)) {
      return fault("ops in file order inside the files", at);
    }
    if (op.unitsA.first < 0 || op.unitsA.end > std::ssize(ua) ||
        op.unitsA.first > op.unitsA.end || op.unitsB.first < 0 ||
        op.unitsB.end > std::ssize(ub) || op.unitsB.first > op.unitsB.end) {
      return fault("an op's unit runs lie inside the units", at);
    }
    nextA = op.a1 + op.ac;
    nextB = op.b1 + op.bc;
  }
  const bool same = unitListsAlike(a, ua, b, ub, textMode, opt);
  if (ops.empty() != same) return "no ops exactly when the units agree";
  if (!textMode) return "";
  std::vector<std::string_view> out;
  int64_t at = 1;
  for (const Op& op : ops) {
    for (; at < op.a1; ++at) out.push_back(lineText(a, at));
    for (int64_t k = 0; k < op.bc; ++k) out.push_back(lineText(b, op.b1 + k));
    at = op.a1 + op.ac;
  }
  for (; at <= lineCount(a); ++at) out.push_back(lineText(a, at));
  std::vector<std::string_view> want;
  for (int64_t n = 1; n <= lineCount(b); ++n) want.push_back(lineText(b, n));
  return out == want ? "" : "text ops applied to a give b";
}

// Reads "N" or "N,M" of a normal header: first N, last M (N without a
// comma); whether a comma was there.
inline bool normalRange(Reader& r, int64_t& first, int64_t& last) {
  first = number(r);
  last = first;
  if (!r.ok || !r.s.substr(r.pos).starts_with(',')) return false;
  ++r.pos;
  last = number(r);
  return true;
}

// Normal listing: each header names ranges in both files in order, an
// added or deleted range by the line before its place and without a comma,
// any other by its first and last line with a comma exactly when it holds
// more than one; under it the ranges' lines, each the file's own bytes and
// followed by the no-newline note exactly when it is a last line lacking
// its line feed. The hunks read back (first-file range to second-file
// lines) go to `out`.
inline std::string normalFaults(std::string_view s, const File& a,
                                const File& b, std::vector<ReadHunk>& out) {
  const auto ls = splitAtLf(s);
  if (!ls) return "normal: every line ends in a line feed";
  int64_t next[2] = {1, 1};
  for (size_t i = 0; i < ls->size();) {
    Reader r{(*ls)[i++]};
    const std::string head(r.s);
    int64_t first[2];
    int64_t last[2];
    bool comma[2];
    comma[0] = normalRange(r, first[0], last[0]);
    const char kind = r.ok && r.pos < r.s.size() ? r.s[r.pos++] : '?';
    comma[1] = normalRange(r, first[1], last[1]);
    if (!r.ok || r.pos != r.s.size() ||
        std::string_view("acd").find(kind) == std::string_view::npos) {
      return fault("normal: header syntax", head);
    }
    int64_t place[2];
    int64_t count[2];
    for (int side = 0; side < 2; ++side) {
      const bool empty = kind == (side == 0 ? 'a' : 'd');
      place[side] = empty ? first[side] + 1 : first[side];
      count[side] = empty ? 0 : last[side] - first[side] + 1;
      if (comma[side] != (count[side] > 1) ||
          !rangeInOrder(place[side], count[side], lineCount(side == 0 ? a : b),
                        next[side])) {
        return fault("normal: header ranges inside the files, in order", head);
      }
      next[side] = place[side] + count[side];
    }
    ReadHunk h{.a1 = place[0], .ac = count[0]};
    for (int side = 0; side < 2; ++side) {
      if (side == 1 && kind == 'c') {
        if (i >= ls->size() || (*ls)[i++] != "---") return "normal: '---'";
      }
      for (int64_t k = 0; k < count[side]; ++k) {
        NewLine got;
        const std::string bad =
            listedFaults(*ls, i, side == 0 ? "< " : "> ", side == 0 ? a : b,
                         place[side] + k, got);
        if (!bad.empty()) return fault("normal: " + bad, head);
        if (side == 1) h.lines.push_back(got);
      }
    }
    out.push_back(std::move(h));
  }
  return "";
}

// The line where a unified header's range of `count` lines, printed with
// start `start`, begins in a file of `lines` lines under `context`: an empty
// range names the line before its place (0 at the top), since a patch tool
// reads "-N,0" as "after line N", except in an empty file under context,
// which keeps start 1. -1 when `start` is neither.
inline int64_t unifiedPlace(int64_t start, int64_t count, int64_t lines,
                            int64_t context) {
  if (count > 0) return start;
  if (lines == 0 && context > 0) return start == 1 ? 1 : -1;
  return start + 1;
}

// Unified listing: hunks in order inside both files, each header naming its
// ranges as unifiedPlace reads them and counting its body; the ' ' and '-'
// lines are the first file's in order, the '+' lines the second's, each
// the file's own bytes followed by the no-newline note exactly when it is a
// last line lacking its line feed (a ' ' line as the first file's). In text
// mode each ' ' line reads the same as its second-file line, and each hunk
// starts in the second file where the earlier hunks moved it. The hunks
// read back go to `out`.
inline std::string unifiedFaults(std::string_view s, int64_t context,
                                 const File& a, const File& b, bool textMode,
                                 std::vector<ReadHunk>& out) {
  const auto ls = splitAtLf(s);
  if (!ls || ls->size() < 3 || (*ls)[0] != "--- a.v" || (*ls)[1] != "+++ b.v") {
    return "unified: file header";
  }
  int64_t shift = 0;
  int64_t nextA = 1;
  int64_t nextB = 1;
  for (size_t i = 2; i < ls->size();) {
    Reader r{(*ls)[i++]};
    expect(r, "@@ -");
    const int64_t startA = number(r);
    expect(r, ",");
    const int64_t ac = number(r);
    expect(r, " +");
    const int64_t startB = number(r);
    expect(r, ",");
    const int64_t bc = number(r);
    expect(r, " @@");
    const std::string head(r.s);
    if (!r.ok || (r.pos < r.s.size() &&
                  (r.s[r.pos] != ' ' || r.pos + 1 == r.s.size()))) {
      return fault("unified: hunk header syntax", head);
    }
    const int64_t a1 = unifiedPlace(startA, ac, lineCount(a), context);
    const int64_t b1 = unifiedPlace(startB, bc, lineCount(b), context);
    if (!rangeInOrder(a1, ac, lineCount(a), nextA) ||
        !rangeInOrder(b1, bc, lineCount(b), nextB)) {
      return fault(
          "unified: ranges inside the files, in order, an empty one named by "
          "the line before it",
          head);
    }
    if (textMode && b1 != a1 + shift) {
      return fault("unified: a hunk starts where the earlier ones moved it",
                   head);
    }
    shift += bc - ac;
    nextA = a1 + ac;
    nextB = b1 + bc;
    ReadHunk h{.a1 = a1, .ac = ac};
    int64_t na = 0;
    int64_t nb = 0;
    while (i < ls->size() && !(*ls)[i].starts_with("@@ -")) {
      const std::string_view l = (*ls)[i];
      if (l == noNewline) {
        return fault("unified: a note follows only a listed last line", head);
      }
      const char m = l.empty() ? '?' : l[0];
      if (m != ' ' && m != '-' && m != '+') return fault("unified: mark", head);
      if ((m != '+' && na >= ac) || (m != '-' && nb >= bc)) {
        return fault("unified: the header counts the body", head);
      }
      const bool fromB = m == '+';
      NewLine got;
      const std::string bad =
          listedFaults(*ls, i, l.substr(0, 1), fromB ? b : a,
                       fromB ? b1 + nb : a1 + na, got);
      if (!bad.empty()) return fault("unified: " + bad, head);
      if (m == ' ' && textMode &&
          lineText(a, a1 + na) != lineText(b, b1 + nb)) {
        return fault("unified: context lines read the same in both files",
                     head);
      }
      if (m != '+') ++na;
      if (m != '-') {
        ++nb;
        h.lines.push_back(got);
      }
    }
    if (na != ac || nb != bc) {
      return fault("unified: the header counts the body", head);
    }
    out.push_back(std::move(h));
  }
  return "";
}

// Context listing: each half's range line names a range of its file, the
// hunks in order inside both files, and counts the lines under it, which
// are that file's own bytes, marked as context, changed, removed or added,
// each followed by the no-newline note exactly when it is a last line
// lacking its line feed. The hunks read back (first-file range to
// second-file lines) go to `out`.
inline std::string contextFaults(std::string_view s, const File& a,
                                 const File& b, std::vector<ReadHunk>& out) {
  const auto ls = splitAtLf(s);
  if (!ls || ls->size() < 3 || (*ls)[0] != "*** a.v" || (*ls)[1] != "--- b.v") {
    return "context: file header";
  }
  int64_t next[2] = {1, 1};
  for (size_t i = 2; i < ls->size();) {
    if ((*ls)[i++] != "***************") return "context: hunk start";
    ReadHunk h;
    for (int half = 0; half < 2; ++half) {
      const File& f = half == 0 ? a : b;
      if (i >= ls->size()) return "context: both halves";
      Reader r{(*ls)[i++]};
      expect(r, half == 0 ? "*** " : "--- ");
      const int64_t first = number(r);
      expect(r, ",");
      const int64_t last = number(r);
      expect(r, half == 0 ? " ****" : " ----");
      const std::string head(r.s);
      if (!r.ok || r.pos != r.s.size() || last < first - 1) {
        return fault("context: range line", head);
      }
      const int64_t count = last - first + 1;
      if (!rangeInOrder(first, count, lineCount(f), next[half])) {
        return fault("context: ranges inside the files, in order", head);
      }
      next[half] = first + count;
      for (int64_t n = first; n <= last; ++n) {
        const std::string_view mark =
            i < ls->size() ? (*ls)[i].substr(0, 2) : "";
        if (mark != "  " && mark != "! " && mark != (half == 0 ? "- " : "+ ")) {
          return fault("context: the range counts the marked lines", head);
        }
        NewLine got;
        const std::string bad = listedFaults(*ls, i, mark, f, n, got);
        if (!bad.empty()) return fault("context: " + bad, head);
        if (half == 1) h.lines.push_back(got);
      }
      if (half == 0) {
        h.a1 = first;
        h.ac = count;
      }
    }
    out.push_back(std::move(h));
  }
  return "";
}

// `s` as a side-by-side cell shows it before any cut: tabs expanded to
// stops every 8 characters and, in a text with a tab, each byte that starts
// no UTF-8 character shown as U+FFFD.
inline std::string expandTabs(std::string_view s) {
  if (s.find('\t') == std::string_view::npos) return std::string(s);
  std::string out;
  int64_t column = 0;
  for (int64_t i = 0; i < std::ssize(s);) {
    const Utf8Char c = decodeAt(s, i);
    if (c.cp == '\t') {
      const int64_t k = 8 - column % 8;
      out.append(static_cast<size_t>(k), ' ');
      column += k;
    } else {
      out += c.cp < 0 ? std::string_view("\xEF\xBF\xBD") : s.substr(i, c.len);
      ++column;
    }
    i += c.len;
  }
  return out;
}

// One side-by-side row as the changes call for it: the lines its cells
// show (0 for an empty cell) and its mark.
struct SideRow {
  int64_t a = 0;
  char mark = ' ';
  int64_t b = 0;
};

// The rows `ops` call for: each unchanged stretch (from the end of one op,
// or the files' start, to the next op, or the files' end) as rows of its
// lines in each file paired by position from its start, the shorter side
// padded with empty cells, all marked ' ' (none when common lines are
// suppressed); each op as max(ac, bc) rows pairing its lines by position,
// marked '|' where both files have a line, else '<' or '>'.
inline std::vector<SideRow> sideRows(const File& a, const File& b,
                                     const std::vector<Op>& ops,
                                     bool suppressCommon) {
  std::vector<SideRow> rows;
  const auto stretch = [&](int64_t a1, int64_t aEnd, int64_t b1, int64_t bEnd) {
    for (int64_t k = 0; !suppressCommon && (a1 + k < aEnd || b1 + k < bEnd);
         ++k) {
      rows.push_back(
          {.a = a1 + k < aEnd ? a1 + k : 0, .b = b1 + k < bEnd ? b1 + k : 0});
    }
  };
  int64_t ai = 1;
  int64_t bi = 1;
  for (const Op& op : ops) {
    stretch(ai, op.a1, bi, op.b1);
    for (int64_t k = 0; k < std::max(op.ac, op.bc); ++k) {
      const bool inA = k < op.ac;
      const bool inB = k < op.bc;
      rows.push_back({.a = inA ? op.a1 + k : 0,
                      .mark = inA && inB ? '|' : (inA ? '<' : '>'),
                      .b = inB ? op.b1 + k : 0});
    }
    ai = op.a1 + op.ac;
    bi = op.b1 + op.bc;
  }
  stretch(ai, lineCount(a) + 1, bi, lineCount(b) + 1);
  return rows;
}

// Side by side: the rows sideRows calls for, so that the non-empty left
// cells show the first file's lines, each once and in order (all of them
// unless common lines are suppressed), and the right cells the second's.
// Each cell is checked as the listing promises to draw it, which is exact
// at every width: lineOf expanded by expandTabs, on the left cut to the
// column's bytes (even inside a character) and padded with spaces to them,
// on the right uncut; an empty cell is all padding.
inline std::string sideFaults(std::string_view s, const FormatOptions& fo,
                              const File& a, const File& b,
                              const std::vector<Op>& ops) {
  const auto ls = splitAtLf(s);
  if (!ls) return "side: every line ends in a line feed";
  int64_t rows = 0;
  int64_t ai = 1;
  int64_t bi = 1;
  for (const Op& op : ops) {
    const int64_t common = std::max(op.a1 - ai, op.b1 - bi);
    rows += (fo.suppressCommon ? 0 : common) + std::max(op.ac, op.bc);
    ai = op.a1 + op.ac;
    bi = op.b1 + op.bc;
  }
  if (!fo.suppressCommon) {
    rows += std::max(lineCount(a) + 1 - ai, lineCount(b) + 1 - bi);
  }
  if (std::ssize(*ls) != rows) return "side: row count";
  const std::vector<SideRow> want = sideRows(a, b, ops, fo.suppressCommon);
  const auto col = static_cast<size_t>(
      (std::clamp<int64_t>(fo.width, 20, maxWidth) - 3) / 2);
  for (size_t k = 0; k < want.size(); ++k) {
    const std::string_view l = (*ls)[k];
    const std::string at = "row " + num(static_cast<int64_t>(k) + 1);
    if (l.size() < col + 3 || l[col] != ' ' || l[col + 2] != ' ') {
      return fault("side: gutter", at);
    }
    if (l[col + 1] != want[k].mark) return fault("side: mark", at);
    std::string left = expandTabs(lineOf(a, want[k].a)).substr(0, col);
    left.resize(col, ' ');
    if (l.substr(0, col) != left) {
      return fault("side: left cells show the first file's lines in order", at);
    }
    if (l.substr(col + 3) != expandTabs(lineOf(b, want[k].b))) {
      return fault("side: right cells show the second file's lines in order",
                   at);
    }
  }
  return "";
}

// The moves of a comparison: each block inside both files, every one of its
// lines removed (first file) or added (second file) by the ops, the blocks
// ascending by first and last line on each side, `byB` each block once in
// second-file order; in text mode a block's lines are the same lines in
// both files.
inline std::string moveFaults(const File& a, const File& b,
                              const std::vector<Op>& ops, const Moves& mv,
                              bool textMode) {
  const auto listed = [&ops](int64_t Op::*first, int64_t Op::*count,
                             int64_t from, int64_t n) {
    for (int64_t line = from; line < from + n; ++line) {
      const bool in = std::any_of(ops.begin(), ops.end(), [&](const Op& op) {
        return op.*first <= line && line < op.*first + op.*count;
      });
      if (!in) return false;
    }
    return true;
  };
  for (size_t k = 0; k < mv.moves.size(); ++k) {
    const Move& m = mv.moves[k];
    const std::string at = "move " + num(m.a1) + "," + num(m.ac) + " to " +
                           num(m.b1) + "," + num(m.bc);
    if (m.ac < 1 || m.bc < 1 || m.a1 < 1 || m.b1 < 1 ||
        m.a1 + m.ac - 1 > lineCount(a) || m.b1 + m.bc - 1 > lineCount(b)) {
      return fault("a move's blocks lie inside the files", at);
    }
    if (!listed(&Op::a1, &Op::ac, m.a1, m.ac) ||
        !listed(&Op::b1, &Op::bc, m.b1, m.bc)) {
      return fault("a moved block's lines are removed and added ones", at);
    }
    if (k > 0 && (m.a1 < mv.moves[k - 1].a1 ||
                  m.a1 + m.ac < mv.moves[k - 1].a1 + mv.moves[k - 1].ac)) {
      return fault("moves ascend in the first file", at);
    }
    if (textMode) {
      bool same = m.ac == m.bc;
      for (int64_t i = 0; same && i < m.ac; ++i) {
        same = lineText(a, m.a1 + i) == lineText(b, m.b1 + i);
      }
      if (!same) return fault("a moved block of lines is the same lines", at);
    }
  }
  std::vector<bool> seen(mv.moves.size(), false);
  for (size_t k = 0; k < mv.byB.size(); ++k) {
    const int64_t i = mv.byB[k];
    if (i < 0 || i >= std::ssize(mv.moves) || seen[i]) {
      return "byB names each move once";
    }
    seen[i] = true;
    if (k > 0) {
      const Move& p = mv.moves[mv.byB[k - 1]];
      const Move& m = mv.moves[i];
      if (m.b1 < p.b1 || m.b1 + m.bc < p.b1 + p.bc) {
        return "byB ascends in the second file";
      }
    }
  }
  return mv.byB.size() == mv.moves.size() ? "" : "byB names each move once";
}

// The note that names move m at its first-file end (`from` false) or at its
// second-file end.
inline std::string moveNote(const Move& m, bool from) {
  return from ? "[moved from -" + num(m.a1) + "," + num(m.ac) + "]"
              : "[moved to +" + num(m.b1) + "," + num(m.bc) + "]";
}

// Reads `tail` as notes, each " [moved to +N,M]" or " [moved from -N,M]",
// into `notes`; false when it is anything else.
inline bool readNotes(std::string_view tail, std::vector<std::string>& notes) {
  while (!tail.empty()) {
    Reader r{tail};
    expect(r, " [moved ");
    const bool to = r.ok && r.s.substr(r.pos).starts_with("to +");
    expect(r, to ? "to +" : "from -");
    number(r);
    expect(r, ",");
    number(r);
    expect(r, "]");
    if (!r.ok) return false;
    notes.emplace_back(tail.substr(1, r.pos - 1));
    tail.remove_prefix(r.pos);
  }
  return true;
}

// A listing with moves (`with`) against the same listing without them
// (`plain`): line for line the same but for the notes. A unified or context
// hunk's header line may end in notes, which together name each move once
// at each end; side by side, a cell that is empty without moves may hold a
// note, as cut and padded as any cell, a right cell's note at most once.
// Normal listings are the same.
inline std::string movedListingFaults(std::string_view with,
                                      std::string_view plain, OutputMode m,
                                      const FormatOptions& fo,
                                      const Moves& mv) {
  const auto lw = splitAtLf(with);
  const auto lp = splitAtLf(plain);
  if (!lw || !lp || lw->size() != lp->size()) {
    return "moves: the listing has the lines it has without them";
  }
  std::vector<std::string> notes;
  const auto col = static_cast<size_t>(
      (std::clamp<int64_t>(fo.width, 20, maxWidth) - 3) / 2);
  for (size_t k = 0; k < lw->size(); ++k) {
    const std::string_view x = (*lw)[k];
    const std::string_view y = (*lp)[k];
    if (x == y) continue;
    const std::string at = "line " + num(static_cast<int64_t>(k) + 1);
    const bool header = (m == OutputMode::Unified && y.starts_with("@@ -")) ||
                        (m == OutputMode::Context && y == "***************");
    if (header) {
      if (!x.starts_with(y) || !readNotes(x.substr(y.size()), notes)) {
        return fault("moves: a hunk header gains notes only", at);
      }
      continue;
    }
    if (m != OutputMode::Side || x.size() < col + 3 ||
        x.substr(col, 3) != y.substr(col, 3)) {
      return fault("moves: only header lines and empty cells change", at);
    }
    // The right cell gained a note, or else the left one did.
    const bool right = x.substr(0, col) == y.substr(0, col);
    const std::string_view cell = right ? x.substr(col + 3) : x.substr(0, col);
    const bool empty = right ? y.size() == col + 3
                             : x.substr(col + 3) == y.substr(col + 3) &&
                                   y.substr(0, col).find_first_not_of(' ') ==
                                       std::string_view::npos;
    if (!empty) return fault("moves: a note fills an empty cell", at);
    // A left cell is cut to the column and padded with spaces.
    const auto trimmed = [](std::string_view t) {
      return t.substr(0, t.find_last_not_of(' ') + 1);
    };
    bool known = false;
    for (const Move& mvd : mv.moves) {
      for (bool from : {false, true}) {
        const std::string n = moveNote(mvd, from);
        known = known || (right ? n == cell
                                : trimmed(std::string_view(n).substr(0, col)) ==
                                      trimmed(cell));
      }
    }
    if (!known) return fault("moves: a cell's note names a move", at);
    // Cut to the column, left notes may look alike.
    if (right) notes.emplace_back(cell);
  }
  std::vector<std::string> want;
  if (m == OutputMode::Unified || m == OutputMode::Context) {
    for (const Move& mvd : mv.moves) {
      want.push_back(moveNote(mvd, false));
      want.push_back(moveNote(mvd, true));
    }
    std::sort(want.begin(), want.end());
    std::sort(notes.begin(), notes.end());
    if (notes != want) {
      return "moves: the hunk headers name each move once at each end";
    }
  } else if (m == OutputMode::Side) {
    std::sort(notes.begin(), notes.end());
    if (std::adjacent_find(notes.begin(), notes.end()) != notes.end()) {
      return "moves: side by side names a block at most once";
    }
  }
  return "";
}

// Inputs past this many bytes are skipped, so that runs stay fast.
inline constexpr size_t diffInputLimit = 1 << 16;

// The four listings of a non-empty change list, each checked, and the
// unified and context hunks (and in text mode the normal ones) applied to
// the first file: the patched text must compare equal to the second file.
// `c` was planned for a unified listing, so it has hunks and headings.
inline std::string listingFaults(const File& a, const File& b,
                                 const Comparison& c, const ScanOptions& opt,
                                 const FormatOptions& base) {
  const std::vector<Hunk>& hunks = c.hunks;
  const std::vector<Heading>& headings = c.headings;
  const std::vector<Op>& ops = c.ops;
  const bool textMode = c.textMode;
  // Under rtl each hunk has its own heading, on its first line.
  if (!textMode && opt.rtl) {
    bool each = headings.size() == hunks.size();
    for (size_t k = 0; each && k < headings.size(); ++k) {
      each = headings[k].line == hunks[k].a1 && headings[k].text.size() <= 51;
    }
    if (!each) {
      return "rtl: one heading of at most 51 bytes on each hunk's first line";
    }
  }
  for (OutputMode m : {OutputMode::Normal, OutputMode::Unified,
                       OutputMode::Context, OutputMode::Side}) {
    FormatOptions fo = base;
    fo.mode = m;
    const std::string s =
        render(fo, a, b, ops, hunks, "a.v", "b.v",
               m == OutputMode::Unified ? headings : std::vector<Heading>{});
    std::string bad;
    std::vector<ReadHunk> read;
    if (m == OutputMode::Normal) bad = normalFaults(s, a, b, read);
    if (m == OutputMode::Side) bad = sideFaults(s, fo, a, b, ops);
    if (m == OutputMode::Unified) {
      bad = unifiedFaults(s, fo.context, a, b, textMode, read);
    }
    if (m == OutputMode::Context) bad = contextFaults(s, a, b, read);
    // Outside text mode a normal listing's ranges are the changes' whole
    // lines, which may cut a comment the comparison skipped, so only the
    // planned hunks are patches there.
    const bool patch =
        m != OutputMode::Side && (textMode || m != OutputMode::Normal);
    if (bad.empty() && patch) {
      const auto patched = applyHunks(a, read);
      bad = !patched ? "hunks in order inside the first file"
                     : patchedFaults(*patched, b, textMode, opt);
      if (!bad.empty()) {
        bad = (m == OutputMode::Normal    ? "normal: "
               : m == OutputMode::Unified ? "unified: "
                                          : "context: ") +
              bad;
      }
    }
    if (bad.empty() && !c.moves.moves.empty()) {
      const std::string moved =
          render(fo, a, b, ops, hunks, "a.v", "b.v",
                 m == OutputMode::Unified ? headings : std::vector<Heading>{},
                 c.moves);
      bad = movedListingFaults(moved, s, m, fo, c.moves);
    }
    if (!bad.empty()) return bad;
  }
  return "";
}

// All comparison properties of one diff-target input: both files scanned
// and compared as the driver does (findings switch to plain text unless the
// no-fallback bit is set), the change list checked and, when it is not
// empty, every listing.
inline std::string diffFaults(std::string_view in) {
  if (in.size() < 3 || in.size() > diffInputLimit) return "";
  const auto bits = static_cast<unsigned char>(in[0]);
  const ScanOptions opt{.keepComments = (bits & 2) != 0,
                        .ignoreCase = (bits & 1) != 0,
                        .rtl = (bits & 32) != 0,
                        .contentCuts = (bits & 64) != 0};
  const FormatOptions base{.context = in[1] & 0x0F,
                           .width = 1 + static_cast<unsigned char>(in[2]),
                           .suppressCommon = (bits & 8) != 0};
  const std::string_view rest = in.substr(3);
  const size_t cut = rest.find('\xFF');
  File a;
  File b;
  fill(a, rest.substr(0, cut), "a.v");
  fill(b, cut == std::string_view::npos ? "" : rest.substr(cut + 1), "b.v");
  const Result<Comparison> c = compareFiles(a, b,
                                            {.scan = opt,
                                             .text = (bits & 4) != 0,
                                             .fallback = (bits & 16) == 0,
                                             .moves = (bits & 128) != 0,
                                             .mode = OutputMode::Unified,
                                             .context = base.context});
  if (c.err) return "";
  std::string bad = opFaults(a, c.value.ua, b, c.value.ub, c.value.ops,
                             c.value.textMode, opt);
  if (bad.empty()) {
    bad = moveFaults(a, b, c.value.ops, c.value.moves, c.value.textMode);
  }
  if (bad.empty() && !c.value.ops.empty()) {
    bad = listingFaults(a, b, c.value, opt, base);
  }
  return bad;
}

}  // namespace skein::fuzz
