#include "format.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "shares.h"
#include "unicode.h"
#include "words.h"

namespace skein {
namespace {

constexpr std::string_view replacementChar = "\xEF\xBF\xBD";  // U+FFFD

void appendInt(std::string& sb, int64_t v) {
  char buf[24];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
  sb.append(buf, r.ptr);
}

// The SGR sequence that starts each kind of line, all empty for plain
// output, so that a plain listing is built by the very same calls.
struct Palette {
  std::string_view removed{};
  std::string_view added{};
  std::string_view hunk{};   // hunk, range and change headers
  std::string_view file{};   // the file name headers
  std::string_view moved{};  // removed or added lines of a moved block
  // The changed words of a pair of lines (see pairWords): inside a line
  // that is already coloured, `word` and `wordEnd` around each; side by
  // side, where the cells are plain, `removedWord` or `addedWord` and a
  // reset. Empty: no words are marked, and none are sought.
  std::string_view word{};
  std::string_view wordEnd{};
  std::string_view removedWord{};
  std::string_view addedWord{};
};

constexpr Palette plainPalette{};
constexpr Palette ansiPalette{.removed = "\x1b[31m",
                              .added = "\x1b[32m",
                              .hunk = "\x1b[36m",
                              .file = "\x1b[1m",
                              .moved = "\x1b[35m",
                              .word = "\x1b[7m",
                              .wordEnd = "\x1b[27m",
                              .removedWord = "\x1b[31;7m",
                              .addedWord = "\x1b[32;7m"};
// The colours alone: no words marked, none sought.
constexpr Palette ansiLinePalette{.removed = ansiPalette.removed,
                                  .added = ansiPalette.added,
                                  .hunk = ansiPalette.hunk,
                                  .file = ansiPalette.file,
                                  .moved = ansiPalette.moved};
constexpr std::string_view resetSgr = "\x1b[0m";

// Ends what `paint` started (nothing when it is empty) and the line.
void endLine(std::string& sb, std::string_view paint) {
  if (!paint.empty()) sb += resetSgr;
  sb += '\n';
}

// `mark` and `s` as one line in the colour `paint` (none when empty), reset
// before the line feed.
void appendPainted(std::string& sb, std::string_view paint,
                   std::string_view mark, std::string_view s) {
  sb += paint;
  sb += mark;
  sb += s;
  endLine(sb, paint);
}

constexpr std::string_view noLineFeed = "\\ No newline at end of file\n";

// Line n of f as the normal, unified and context listings show it: `mark`
// and the line's own bytes (a carriage return included, so that a patch
// tool finds the line), painted `paint`; after the last line of a file that
// does not end in a line feed, the note a patch tool reads as "this line
// has none".
void appendListed(std::string& sb, std::string_view paint,
                  std::string_view mark, const File& f, int64_t n) {
  appendPainted(sb, paint, mark, rawLine(f, n));
  if (lacksLineFeed(f, n)) {
    sb += noLineFeed;
  }
}

// `s` with the bytes of each of `words` (ascending spans within it) between
// `on` and `off`.
void appendWords(std::string& sb, std::string_view s,
                 const std::vector<WordSpan>& words, std::string_view on,
                 std::string_view off) {
  size_t at = 0;
  for (const WordSpan& w : words) {
    const auto first = static_cast<size_t>(w.first);
    const auto end = static_cast<size_t>(w.end);
    sb += s.substr(at, first - at);
    sb += on;
    sb += s.substr(first, end - first);
    sb += off;
    at = end;
  }
  sb += s.substr(at);
}

// appendListed with the changed `words` of the line marked as the palette
// marks them inside a coloured line.
void appendChanged(std::string& sb, const Palette& p, std::string_view paint,
                   std::string_view mark, const File& f, int64_t n,
                   const std::vector<WordSpan>& words) {
  if (words.empty()) {
    appendListed(sb, paint, mark, f, n);
    return;
  }
  sb += paint;
  sb += mark;
  appendWords(sb, rawLine(f, n), words, p.word, p.wordEnd);
  endLine(sb, paint);
  if (lacksLineFeed(f, n)) {
    sb += noLineFeed;
  }
}

// Bytes of lines [first, first + count) of f, clipped to the file; only
// sizes a reservation, so it reads the line index and never the text.
int64_t spanBytes(const File& f, int64_t first, int64_t count) {
  const int64_t lo = std::max<int64_t>(first, 1);
  const int64_t hi = std::min<int64_t>(first + count - 1, lineCount(f));
  return hi < lo ? 0 : f.lineEnds[hi - 1] - lineStart(f, lo);
}

// A listing written as it is built goes out in blocks of about this size.
constexpr size_t spillBytes = size_t{1} << 20;

// Hands what `sb` holds to `write` and empties it, once it holds a block;
// without `write` the listing stays whole in `sb`.
void spill(std::string& sb, const ListingWriter* write) {
  if (write != nullptr && sb.size() >= spillBytes) {
    (*write)(sb);
    sb.clear();
  }
}

// Reserves room for a listing of `lines` lines of `overhead` bytes each
// besides their `text` bytes, plus `extra`, so that a large listing is
// allocated once instead of doubled. An estimate past what can be counted
// is left to ordinary growth, and a listing written in blocks needs none.
void reserveListing(std::string& sb, int64_t lines, int64_t overhead,
                    int64_t text, int64_t extra, const ListingWriter* write) {
  constexpr int64_t big = std::numeric_limits<int64_t>::max() / 4;
  if (write != nullptr || lines < 0 ||
      lines > big / std::max<int64_t>(overhead, 1) || text > big ||
      extra > big) {
    return;
  }
  sb.reserve(sb.size() + static_cast<size_t>(lines * overhead + text + extra));
}

// One side's moved blocks, walked along that file's lines: the first
// file's blocks in `moves` order, the second's in `byB` order, both
// ascending by first and by last line.
struct MovedSide {
  const Moves* moves = nullptr;
  bool second = false;
  size_t next = 0;  // the first block not yet passed
};

size_t blockCount(const MovedSide& s) {
  return s.second ? s.moves->byB.size() : s.moves->moves.size();
}

const Move& block(const MovedSide& s, size_t k) {
  return s.moves->moves[s.second ? static_cast<size_t>(s.moves->byB[k]) : k];
}

int64_t blockFirst(const MovedSide& s, size_t k) {
  return s.second ? block(s, k).b1 : block(s, k).a1;
}

int64_t blockEnd(const MovedSide& s, size_t k) {
  return blockFirst(s, k) + (s.second ? block(s, k).bc : block(s, k).ac);
}

// Whether line n of the side is in a block; lines asked in ascending order.
bool movedLine(MovedSide& s, int64_t n) {
  while (s.next < blockCount(s) && blockEnd(s, s.next) <= n) ++s.next;
  return s.next < blockCount(s) && blockFirst(s, s.next) <= n;
}

// Whether line n of the side is in a block, in any order: a binary search.
bool inBlock(const MovedSide& s, int64_t n) {
  size_t lo = 0;
  size_t hi = blockCount(s);
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (blockEnd(s, mid) <= n) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo < blockCount(s) && blockFirst(s, lo) <= n;
}

// The moved blocks of both files as a listing walks them: `ma` and `mb`
// along the lines it shows, `na` and `nb` along the blocks it names.
struct MovedWalk {
  MovedSide ma{};
  MovedSide mb{};
  MovedSide na{};
  MovedSide nb{};
};

MovedWalk walkOf(const Moves& moves) {
  const MovedSide ma{.moves = &moves};
  const MovedSide mb{.moves = &moves, .second = true};
  return {.ma = ma, .mb = mb, .na = ma, .nb = mb};
}

// The changed words of line ai of a against line bi of b, the lines that a
// change lists in the same place of its removed and of its added lines
// (as side by side pairs them in one row). None without colour, where
// nothing is sought, and none when either line is moved: a moved line is
// shown in its one colour.
WordDiff pairWords(const Palette& p, const Moves& moves, const File& a,
                   int64_t ai, const File& b, int64_t bi) {
  if (p.word.empty() || inBlock(MovedSide{.moves = &moves}, ai) ||
      inBlock(MovedSide{.moves = &moves, .second = true}, bi)) {
    return {};
  }
  return changedWords(lineOf(a, ai), lineOf(b, bi));
}

// pairWords of the first n lines of a change's removed lines (from line a1
// of a) and of its added lines (from line b1 of b), the k-th with the k-th:
// each pair compared once, for both of its lines. Empty without colour.
void appendPairWords(std::vector<WordDiff>& out, const Palette& p,
                     const Moves& moves, const File& a, int64_t a1,
                     const File& b, int64_t b1, int64_t n) {
  if (p.word.empty()) return;
  for (int64_t k = 0; k < n; ++k) {
    out.push_back(pairWords(p, moves, a, a1 + k, b, b1 + k));
  }
}

// The changed words of the first file's (or with `second` the second
// file's) line of pair k of `words` from appendPairWords; none past them.
const std::vector<WordSpan>& wordsOf(const std::vector<WordDiff>& words,
                                     size_t k, bool second) {
  static const std::vector<WordSpan> none;
  if (k >= words.size()) return none;
  return second ? words[k].b : words[k].a;
}

// The name of block k of the side: where its lines went or came from.
void appendMoveNote(std::string& sb, const MovedSide& s, size_t k) {
  const Move& m = block(s, k);
  sb += s.second ? "[moved from -" : "[moved to +";
  appendInt(sb, s.second ? m.a1 : m.b1);
  sb += ',';
  appendInt(sb, s.second ? m.ac : m.bc);
  sb += ']';
}

// Appends " " and the name of each block of the side whose first line is
// in [lo, hi), passing every block that starts before hi.
void appendNotes(std::string& sb, MovedSide& s, int64_t lo, int64_t hi) {
  for (; s.next < blockCount(s) && blockFirst(s, s.next) < hi; ++s.next) {
    if (blockFirst(s, s.next) >= lo) {
      sb += ' ';
      appendMoveNote(sb, s, s.next);
    }
  }
}

// The names of the blocks that start in the changed stretches of a hunk's
// body (from lines a1 and b1 on): with `interleaved`, stretch by stretch,
// each one's removed blocks before its added ones, as a unified hunk lists
// them; else all the removed blocks, then all the added ones.
void appendHunkNotes(std::string& sb, const Hunk& h, MovedSide& na,
                     MovedSide& nb, bool interleaved) {
  // Passes: both sides at once, or the first file's, then the second's.
  const bool sides[][2] = {{true, true}, {true, false}, {false, true}};
  for (int pass = interleaved ? 0 : 1; pass < (interleaved ? 1 : 3); ++pass) {
    int64_t ai = h.a1;
    int64_t bi = h.b1;
    for (const Segment& seg : h.body) {
      if (!seg.context && sides[pass][0]) appendNotes(sb, na, ai, ai + seg.ac);
      if (!seg.context && sides[pass][1]) appendNotes(sb, nb, bi, bi + seg.bc);
      ai += seg.ac;
      bi += seg.bc;
    }
  }
}

// "first,last" for a side of several lines, else its one line number.
void appendSide(std::string& sb, const SideLines& s) {
  appendInt(sb, s.first);
  if (s.last > s.first) {
    sb += ',';
    appendInt(sb, s.last);
  }
}

// One change of the normal listing: its "AcB" line and its lines. `ma` and
// `mb` walk the moved blocks of the two files.
void appendNormalOp(std::string& sb, const Palette& p, const File& a,
                    const File& b, const Op& op, MovedSide& ma, MovedSide& mb) {
  sb += p.hunk;
  const ChangeLines lines = changeLines(op);
  appendSide(sb, lines.a);
  sb += static_cast<char>(op.kind);
  appendSide(sb, lines.b);
  endLine(sb, p.hunk);
  std::vector<WordDiff> words;
  appendPairWords(words, p, *ma.moves, a, op.a1, b, op.b1,
                  std::min(op.ac, op.bc));
  for (int64_t i = 0; i < op.ac; ++i) {
    const bool moved = movedLine(ma, op.a1 + i);
    appendChanged(sb, p, moved ? p.moved : p.removed, "< ", a, op.a1 + i,
                  wordsOf(words, i, false));
  }
  if (op.kind == OpKind::Change) {
    sb += "---\n";
  }
  for (int64_t i = 0; i < op.bc; ++i) {
    const bool moved = movedLine(mb, op.b1 + i);
    appendChanged(sb, p, moved ? p.moved : p.added, "> ", b, op.b1 + i,
                  wordsOf(words, i, true));
  }
}

void renderNormal(std::string& sb, const Palette& p, const File& a,
                  const File& b, const std::vector<Op>& ops, const Moves& moves,
                  const ListingWriter* write) {
  int64_t lines = 0;
  int64_t text = 0;
  for (const Op& op : ops) {
    lines += op.ac + op.bc + 2;
    text += spanBytes(a, op.a1, op.ac) + spanBytes(b, op.b1, op.bc);
  }
  reserveListing(sb, lines, 24, text, 0, write);
  MovedSide ma{.moves = &moves};
  MovedSide mb{.moves = &moves, .second = true};
  for (const Op& op : ops) {
    spill(sb, write);
    appendNormalOp(sb, p, a, b, op, ma, mb);
  }
}

SideLines sideLines(int64_t first, int64_t count) {
  if (count == 0) return {.first = first - 1, .last = first - 1};
  return {.first = first, .last = first + count - 1, .count = count};
}

}  // namespace

ChangeLines changeLines(const Op& op) {
  return {.a = sideLines(op.a1, op.ac), .b = sideLines(op.b1, op.bc)};
}

namespace {

// The heading of the nearest module line at or above `line`, given the
// headings ascending and hunks asked for in ascending order: `next` is the
// first heading not yet passed.
std::string_view headingAt(const std::vector<Heading>& hs, int64_t line,
                           size_t& next) {
  while (next < hs.size() && hs[next].line <= line) {
    ++next;
  }
  return next == 0 ? std::string_view() : std::string_view(hs[next - 1].text);
}

// The start a unified header prints for a hunk's range in one file. A
// patch tool reads an empty range "-N,0" as "after line N", so an empty range
// names the line before its place (0 at the top). Only a hunk without
// context has an empty range in a file that has lines; an empty file keeps
// the start 1 it always had when there is context.
int64_t emptyRangeStart(int64_t first, int64_t count, int64_t lines,
                        int64_t context) {
  return count == 0 && (context == 0 || lines > 0) ? first - 1 : first;
}

// One hunk of the unified listing, its header showing `heading` (none when
// empty).
void appendUnifiedHunk(std::string& sb, const Palette& p, int64_t context,
                       const Hunk& h, const File& a, const File& b,
                       std::string_view heading, MovedWalk& w) {
  sb += p.hunk;
  sb += "@@ -";
  appendInt(sb, emptyRangeStart(h.a1, h.ac, lineCount(a), context));
  sb += ',';
  appendInt(sb, h.ac);
  sb += " +";
  appendInt(sb, emptyRangeStart(h.b1, h.bc, lineCount(b), context));
  sb += ',';
  appendInt(sb, h.bc);
  sb += " @@";
  if (!heading.empty()) {
    sb += ' ';
    sb += heading;
  }
  appendHunkNotes(sb, h, w.na, w.nb, true);
  endLine(sb, p.hunk);
  int64_t ai = h.a1;
  int64_t bi = h.b1;
  for (const Segment& s : h.body) {
    if (s.context) {
      // Context is shown from the first file; only a report's context
      // around an added item is of the second file alone.
      const bool second = s.ac == 0;
      for (int64_t i = 0; i < (second ? s.bc : s.ac); ++i) {
        appendListed(sb, "", " ", second ? b : a, (second ? bi : ai) + i);
      }
    } else {
      std::vector<WordDiff> words;
      appendPairWords(words, p, *w.ma.moves, a, ai, b, bi,
                      std::min(s.ac, s.bc));
      for (int64_t i = 0; i < s.ac; ++i) {
        const bool moved = movedLine(w.ma, ai + i);
        appendChanged(sb, p, moved ? p.moved : p.removed, "-", a, ai + i,
                      wordsOf(words, i, false));
      }
      for (int64_t i = 0; i < s.bc; ++i) {
        const bool moved = movedLine(w.mb, bi + i);
        appendChanged(sb, p, moved ? p.moved : p.added, "+", b, bi + i,
                      wordsOf(words, i, true));
      }
    }
    ai += s.ac;
    bi += s.bc;
  }
}

void renderUnified(std::string& sb, const Palette& p, int64_t context,
                   const std::vector<Hunk>& hs, const File& a, const File& b,
                   std::string_view la, std::string_view lb,
                   const std::vector<Heading>& headings, const Moves& moves,
                   const ListingWriter* write) {
  appendPainted(sb, p.file, "--- ", la);
  appendPainted(sb, p.file, "+++ ", lb);
  size_t next = 0;
  MovedWalk w = walkOf(moves);
  for (const Hunk& h : hs) {
    spill(sb, write);
    appendUnifiedHunk(sb, p, context, h, a, b, headingAt(headings, h.a1, next),
                      w);
  }
}

// One file's half of a context hunk: its file, its lines [first, first +
// count), its range line's opening and closing, the mark of its lines in a
// block that only removes or only adds, and whether it is the second file's.
struct Half {
  const File* f = nullptr;
  int64_t first = 0;
  int64_t count = 0;
  std::string_view open{};
  std::string_view close{};
  std::string_view mark{};
  bool second = false;
};

// One half of a context hunk: the range line ("*** 1,3 ****" or
// "--- 1,3 ----", the end is first - 1 for an empty span), then the hunk's
// lines of the half's file, context unmarked and changed lines marked. A
// patch reader pairs the marked blocks of the two halves in order, so
// changes with no context between them are one block: marked "! " in both
// halves when any of them replaces lines by others, else h.mark. With
// colour the range line is a header, the marked lines are removed or added
// lines, or moved ones where `moved` finds them in a block; a changed line
// has the words of `words` (hunkWords) marked that it has against the line
// at the same place of the same segment in the other half.
void contextHalf(std::string& sb, const Half& h,
                 const std::vector<Segment>& body,
                 const std::vector<WordDiff>& words, const Palette& p,
                 MovedSide& moved) {
  int64_t Segment::*side = h.second ? &Segment::bc : &Segment::ac;
  sb += p.hunk;
  sb += h.open;
  appendInt(sb, h.first);
  sb += ',';
  appendInt(sb, h.first + h.count - 1);
  sb += h.close;
  endLine(sb, p.hunk);
  int64_t at = h.first;
  size_t pair = 0;  // the first of the segment's pairs in `words`
  for (size_t i = 0; i < body.size();) {
    size_t j = i + 1;
    bool replaces = !body[i].context && body[i].ac > 0 && body[i].bc > 0;
    while (!body[i].context && j < body.size() && !body[j].context) {
      replaces = replaces || (body[j].ac > 0 && body[j].bc > 0);
      ++j;
    }
    const std::string_view m =
        body[i].context ? "  " : (replaces ? std::string_view("! ") : h.mark);
    const std::string_view paint =
        body[i].context ? std::string_view() : (h.second ? p.added : p.removed);
    for (; i < j; ++i) {
      const int64_t pairs =
          body[i].context ? 0 : std::min(body[i].ac, body[i].bc);
      for (int64_t k = 0; k < body[i].*side; ++k) {
        const bool inBlock = !body[i].context && movedLine(moved, at + k);
        const size_t pairAt =
            k < pairs ? pair + static_cast<size_t>(k) : words.size();
        appendChanged(sb, p, inBlock ? p.moved : paint, m, *h.f, at + k,
                      wordsOf(words, pairAt, h.second));
      }
      at += body[i].*side;
      pair += static_cast<size_t>(pairs);
    }
  }
}

// The changed words of a context hunk's pairs of lines, segment by segment
// (see appendPairWords), for both of its halves.
std::vector<WordDiff> hunkWords(const Palette& p, const Moves& moves,
                                const Hunk& h, const File& a, const File& b) {
  std::vector<WordDiff> out;
  int64_t ai = h.a1;
  int64_t bi = h.b1;
  for (const Segment& s : h.body) {
    if (!s.context) {
      appendPairWords(out, p, moves, a, ai, b, bi, std::min(s.ac, s.bc));
    }
    ai += s.ac;
    bi += s.bc;
  }
  return out;
}

// One hunk of the context listing: its "***************" line and its two
// halves.
void appendContextHunk(std::string& sb, const Palette& p, const Hunk& h,
                       const File& a, const File& b, MovedWalk& w) {
  sb += p.hunk;
  sb += "***************";
  appendHunkNotes(sb, h, w.na, w.nb, false);
  endLine(sb, p.hunk);
  const std::vector<WordDiff> words = hunkWords(p, *w.ma.moves, h, a, b);
  contextHalf(sb,
              {.f = &a,
               .first = h.a1,
               .count = h.ac,
               .open = "*** ",
               .close = " ****",
               .mark = "- "},
              h.body, words, p, w.ma);
  contextHalf(sb,
              {.f = &b,
               .first = h.b1,
               .count = h.bc,
               .open = "--- ",
               .close = " ----",
               .mark = "+ ",
               .second = true},
              h.body, words, p, w.mb);
}

void renderContext(std::string& sb, const Palette& p,
                   const std::vector<Hunk>& hs, const File& a, const File& b,
                   std::string_view la, std::string_view lb, const Moves& moves,
                   const ListingWriter* write) {
  appendPainted(sb, p.file, "*** ", la);
  appendPainted(sb, p.file, "--- ", lb);
  MovedWalk w = walkOf(moves);
  for (const Hunk& h : hs) {
    spill(sb, write);
    appendContextHunk(sb, p, h, a, b, w);
  }
}

// Appends `s` with its tabs expanded (stops every 8 characters; in a text
// with a tab each invalid UTF-8 byte becomes U+FFFD) and stops once at
// least `limit` bytes were appended (the caller cuts there), so only the
// visible part of a long left column is expanded.
void appendExpanded(std::string& out, std::string_view s, size_t limit) {
  if (s.find('\t') == std::string_view::npos) {
    out += s.substr(0, limit);
    return;
  }
  const size_t start = out.size();
  int64_t column = 0;
  for (int64_t i = 0; i < std::ssize(s) && out.size() - start < limit;) {
    const Utf8Char c = decodeAt(s, i);
    if (c.cp == '\t') {
      const int64_t k = 8 - column % 8;
      out.append(static_cast<size_t>(k), ' ');
      column += k;
    } else {
      out += c.cp < 0
                 ? replacementChar
                 : s.substr(static_cast<size_t>(i), static_cast<size_t>(c.len));
      ++column;
    }
    i += c.len;
  }
}

// appendExpanded with the bytes of each of `words` (ascending spans of `s`
// that start and end at characters, as the words are cut) between `on` and
// a reset, cut at exactly `limit` bytes of text (possibly inside a
// character; a word cut short is reset there). The sequences take no
// column, so only the text counts towards `limit`. Returns the bytes of
// text appended.
size_t appendExpandedWords(std::string& out, std::string_view s,
                           const std::vector<WordSpan>& words,
                           std::string_view on, size_t limit) {
  const bool tabs = s.find('\t') != std::string_view::npos;
  size_t text = 0;
  int64_t column = 0;
  size_t k = 0;
  bool open = false;
  for (int64_t i = 0; i < std::ssize(s) && text < limit;) {
    if (!open && k < words.size() && i >= words[k].first) {
      out += on;
      open = true;
    }
    // Without a tab every byte is copied as it is.
    const Utf8Char c = tabs ? decodeAt(s, i) : Utf8Char{.cp = 0, .len = 1};
    std::string_view piece =
        s.substr(static_cast<size_t>(i), static_cast<size_t>(c.len));
    size_t spaces = 0;
    if (tabs && c.cp == '\t') {
      spaces = static_cast<size_t>(8 - column % 8);
      column += static_cast<int64_t>(spaces);
      piece = {};
    } else {
      piece = tabs && c.cp < 0 ? replacementChar : piece;
      ++column;
    }
    spaces = std::min(spaces, limit - text);
    out.append(spaces, ' ');
    text += spaces;
    piece = piece.substr(0, limit - text);
    out += piece;
    text += piece.size();
    i += c.len;
    if (open && i >= words[k].end) {
      out += resetSgr;
      open = false;
      ++k;
    }
  }
  if (open) out += resetSgr;
  return text;
}

// A cell's text and its changed words, marked `on` (see
// appendExpandedWords); no words, or an empty `on`: the text alone.
struct Cell {
  std::string_view text{};
  const std::vector<WordSpan>* words = nullptr;
  std::string_view on{};
};

bool marked(const Cell& c) {
  return c.words != nullptr && !c.words->empty() && !c.on.empty();
}

// One side-by-side row: the left text expanded, cut to `col` bytes (possibly
// inside a character) and padded with spaces to `col` bytes; then the mark
// between single spaces (painted `paint`), then the right text expanded and
// uncut.
void appendRow(std::string& sb, int64_t col, char mark, std::string_view paint,
               const Cell& left, const Cell& right) {
  const size_t start = sb.size();
  if (marked(left)) {
    const size_t len = appendExpandedWords(sb, left.text, *left.words, left.on,
                                           static_cast<size_t>(col));
    sb.append(static_cast<size_t>(col) - len, ' ');
  } else {
    appendExpanded(sb, left.text, static_cast<size_t>(col));
    const size_t len = sb.size() - start;
    if (len > static_cast<size_t>(col)) {
      sb.resize(start + col);
    } else {
      sb.append(col - len, ' ');
    }
  }
  sb += ' ';
  sb += paint;
  sb += mark;
  if (!paint.empty()) sb += resetSgr;
  sb += ' ';
  if (marked(right)) {
    appendExpandedWords(sb, right.text, *right.words, right.on,
                        std::string_view::npos);
  } else {
    appendExpanded(sb, right.text, std::string_view::npos);
  }
  sb += '\n';
}

// The name of the block of the side that holds line n, when it was not
// named yet, into `note` (emptied first); lines asked in ascending order,
// each only for a row whose other cell is empty.
std::string_view cellNote(std::string& note, MovedSide& s, int64_t n) {
  note.clear();
  while (s.next < blockCount(s) && blockEnd(s, s.next) <= n) ++s.next;
  if (s.next < blockCount(s) && blockFirst(s, s.next) <= n) {
    appendMoveNote(note, s, s.next++);
  }
  return note;
}

// The rows of an unchanged stretch, lines [ai, aEnd) of a beside [bi, bEnd)
// of b. It may hold more lines in one file than in the other (the
// comparison ignores layout and comments): each column shows its own file's
// lines, each once, paired by position from the stretch's start, and the
// shorter side gets empty cells.
void appendUnchangedRows(std::string& sb, int64_t col, const File& a,
                         int64_t ai, int64_t aEnd, const File& b, int64_t bi,
                         int64_t bEnd, const ListingWriter* write) {
  for (; ai < aEnd || bi < bEnd; ++ai, ++bi) {
    spill(sb, write);
    appendRow(sb, col, ' ', "",
              {.text = ai < aEnd ? lineOf(a, ai) : std::string_view()},
              {.text = bi < bEnd ? lineOf(b, bi) : std::string_view()});
  }
}

// The rows of one change; `note` is room for a cell's block name.
void appendChangedRows(std::string& sb, int64_t col, const Palette& p,
                       const File& a, const File& b, const Op& op, MovedWalk& w,
                       std::string& note, const ListingWriter* write) {
  for (int64_t i = 0; i < std::max(op.ac, op.bc); ++i) {
    spill(sb, write);
    const bool inA = i < op.ac;
    const bool inB = i < op.bc;
    const char mark = inA && inB ? '|' : (inA ? '<' : '>');
    const bool moved = (inA && movedLine(w.ma, op.a1 + i)) ||
                       (inB && movedLine(w.mb, op.b1 + i));
    const std::string_view paint =
        moved ? p.moved : (mark == '|' ? p.hunk : (inA ? p.removed : p.added));
    if (inA && inB) {
      const std::string_view left = lineOf(a, op.a1 + i);
      const std::string_view right = lineOf(b, op.b1 + i);
      const WordDiff wd =
          moved || p.word.empty() ? WordDiff{} : changedWords(left, right);
      appendRow(sb, col, mark, paint,
                {.text = left, .words = &wd.a, .on = p.removedWord},
                {.text = right, .words = &wd.b, .on = p.addedWord});
    } else if (inA) {
      appendRow(sb, col, mark, paint, {.text = lineOf(a, op.a1 + i)},
                {.text = cellNote(note, w.na, op.a1 + i)});
    } else {
      appendRow(sb, col, mark, paint, {.text = cellNote(note, w.nb, op.b1 + i)},
                {.text = lineOf(b, op.b1 + i)});
    }
  }
}

// The width of a side-by-side listing's left column.
int64_t sideColumn(const FormatOptions& opts) {
  const int64_t width = std::clamp<int64_t>(opts.width, 20, maxWidth);
  return (width - 3) / 2;
}

void renderSide(std::string& sb, const FormatOptions& opts, const Palette& p,
                const File& a, const File& b, const std::vector<Op>& ops,
                const Moves& moves, const ListingWriter* write) {
  const int64_t col = sideColumn(opts);
  const int64_t nA = lineCount(a);
  int64_t rows = opts.suppressCommon ? 0 : std::max(nA, lineCount(b));
  int64_t right = opts.suppressCommon ? 0 : std::ssize(b.src);
  for (const Op& op : ops) {
    rows += std::max(op.ac, op.bc);
    if (opts.suppressCommon) {
      right += spanBytes(b, op.b1, op.bc);
    }
  }
  // Every row holds col + 4 bytes besides its right text.
  reserveListing(sb, rows, col + 4, right, 0, write);
  int64_t ai = 1;
  int64_t bi = 1;
  MovedWalk w = walkOf(moves);
  std::string note;
  for (const Op& op : ops) {
    if (!opts.suppressCommon) {
      appendUnchangedRows(sb, col, a, ai, op.a1, b, bi, op.b1, write);
    }
    appendChangedRows(sb, col, p, a, b, op, w, note, write);
    ai = op.a1 + op.ac;
    bi = op.b1 + op.bc;
  }
  if (!opts.suppressCommon) {
    appendUnchangedRows(sb, col, a, ai, nA + 1, b, bi, lineCount(b) + 1, write);
  }
}

// Room for the hunks' lines: each first-file line of a hunk and each added
// line, with its mark.
void reserveHunks(std::string& sb, const std::vector<Hunk>& hs, const File& a,
                  const File& b, int64_t marks, const ListingWriter* write) {
  int64_t lines = 0;
  int64_t text = 0;
  for (const Hunk& h : hs) {
    lines += h.ac + h.bc + 3;
    text += spanBytes(a, h.a1, h.ac) + spanBytes(b, h.b1, h.bc);
  }
  reserveListing(sb, lines, marks + 40, text, 256, write);
}

}  // namespace

namespace {

// The palette the options ask for.
Palette paletteOf(const FormatOptions& opts) {
  return opts.color != Color::Ansi ? plainPalette
         : opts.markWords          ? ansiPalette
                                   : ansiLinePalette;
}

// The listing into `sb`, handed to `write` a block at a time when it is
// given; what is left at the end stays in `sb`.
void renderInto(std::string& sb, const FormatOptions& opts, const File& a,
                const File& b, const std::vector<Op>& ops,
                const std::vector<Hunk>& hunks, std::string_view la,
                std::string_view lb, const std::vector<Heading>& headings,
                const Moves& moves, const ListingWriter* write) {
  const Palette p = paletteOf(opts);
  switch (opts.mode) {
    case OutputMode::Normal:
      renderNormal(sb, p, a, b, ops, moves, write);
      break;
    case OutputMode::Side:
      renderSide(sb, opts, p, a, b, ops, moves, write);
      break;
    case OutputMode::Unified:
    case OutputMode::Context:
      reserveHunks(sb, hunks, a, b, 2, write);
      if (opts.mode == OutputMode::Unified) {
        renderUnified(sb, p, opts.context, hunks, a, b, la, lb, headings, moves,
                      write);
      } else {
        renderContext(sb, p, hunks, a, b, la, lb, moves, write);
      }
      break;
  }
}

// One part of a listing built in shares: hunk or change `item`, or side by
// side with `unchanged` the rows of lines [ai, aEnd) of the first file
// beside [bi, bEnd) of the second.
struct Part {
  int64_t item = 0;
  bool unchanged = false;
  int64_t ai = 0;
  int64_t aEnd = 0;
  int64_t bi = 0;
  int64_t bEnd = 0;
};

// A long unchanged stretch side by side is cut into parts of this many
// rows, so that a pair changed in a few places is built on every core too.
constexpr int64_t rowsPerPart = 4096;

// The parts of a listing in order, each with the bytes it is estimated to
// take (as the reservations estimate them), for the listing cut into
// shares of about spillBytes.
struct Parts {
  std::vector<Part> parts{};
  std::vector<int64_t> bytes{};
};

void addUnchanged(Parts& out, int64_t col, const File& b, int64_t ai,
                  int64_t aEnd, int64_t bi, int64_t bEnd) {
  const int64_t rows = std::max(aEnd - ai, bEnd - bi);
  for (int64_t t = 0; t < rows; t += rowsPerPart) {
    const int64_t u = std::min(rows, t + rowsPerPart);
    const Part part{.unchanged = true,
                    .ai = std::min(ai + t, aEnd),
                    .aEnd = std::min(ai + u, aEnd),
                    .bi = std::min(bi + t, bEnd),
                    .bEnd = std::min(bi + u, bEnd)};
    out.parts.push_back(part);
    out.bytes.push_back((u - t) * (col + 4) +
                        spanBytes(b, part.bi, part.bEnd - part.bi));
  }
}

Parts partsOf(const FormatOptions& opts, const File& a, const File& b,
              const std::vector<Op>& ops, const std::vector<Hunk>& hunks) {
  Parts out;
  if (opts.mode == OutputMode::Unified || opts.mode == OutputMode::Context) {
    for (int64_t k = 0; k < std::ssize(hunks); ++k) {
      const Hunk& h = hunks[k];
      out.parts.push_back({.item = k});
      out.bytes.push_back((h.ac + h.bc + 3) * 42 + spanBytes(a, h.a1, h.ac) +
                          spanBytes(b, h.b1, h.bc));
    }
    return out;
  }
  const bool side = opts.mode == OutputMode::Side;
  const bool unchanged = side && !opts.suppressCommon;
  const int64_t col = sideColumn(opts);
  int64_t ai = 1;
  int64_t bi = 1;
  for (int64_t k = 0; k < std::ssize(ops); ++k) {
    const Op& op = ops[k];
    if (unchanged) addUnchanged(out, col, b, ai, op.a1, bi, op.b1);
    out.parts.push_back({.item = k});
    out.bytes.push_back(
        side ? std::max(op.ac, op.bc) * (col + 4) + spanBytes(b, op.b1, op.bc)
             : (op.ac + op.bc + 2) * 24 + spanBytes(a, op.a1, op.ac) +
                   spanBytes(b, op.b1, op.bc));
    ai = op.a1 + op.ac;
    bi = op.b1 + op.bc;
  }
  if (unchanged) {
    addUnchanged(out, col, b, ai, lineCount(a) + 1, bi, lineCount(b) + 1);
  }
  return out;
}

// The first part of each share, and the number of parts at the end: each
// share takes parts until they reach spillBytes.
std::vector<size_t> shareStarts(const std::vector<int64_t>& bytes) {
  std::vector<size_t> out = {0};
  int64_t held = 0;
  for (size_t k = 0; k < bytes.size(); ++k) {
    if (held >= static_cast<int64_t>(spillBytes)) {
      out.push_back(k);
      held = 0;
    }
    held += bytes[k];
  }
  out.push_back(bytes.size());
  return out;
}

// What the parts of a listing are built from.
struct Listing {
  const FormatOptions* opts = nullptr;
  const Palette* p = nullptr;
  const File* a = nullptr;
  const File* b = nullptr;
  const std::vector<Op>* ops = nullptr;
  const std::vector<Hunk>* hunks = nullptr;
  // Unified: the heading each hunk shows, as headingAt gives it walking the
  // hunks in order.
  const std::vector<std::string_view>* headingOf = nullptr;
};

// Parts [first, end) of the listing into `sb`, as render gives them; only
// for a listing without moved blocks, whose parts depend on no part before
// them.
void appendParts(std::string& sb, const Listing& l, const Parts& parts,
                 size_t first, size_t end) {
  const Moves none;
  MovedWalk w = walkOf(none);
  std::string note;
  const int64_t col = sideColumn(*l.opts);
  for (size_t k = first; k < end; ++k) {
    const Part& part = parts.parts[k];
    switch (l.opts->mode) {
      case OutputMode::Normal:
        appendNormalOp(sb, *l.p, *l.a, *l.b, (*l.ops)[part.item], w.ma, w.mb);
        break;
      case OutputMode::Unified:
        appendUnifiedHunk(sb, *l.p, l.opts->context, (*l.hunks)[part.item],
                          *l.a, *l.b, (*l.headingOf)[part.item], w);
        break;
      case OutputMode::Context:
        appendContextHunk(sb, *l.p, (*l.hunks)[part.item], *l.a, *l.b, w);
        break;
      case OutputMode::Side:
        if (part.unchanged) {
          appendUnchangedRows(sb, col, *l.a, part.ai, part.aEnd, *l.b, part.bi,
                              part.bEnd, nullptr);
        } else {
          appendChangedRows(sb, col, *l.p, *l.a, *l.b, (*l.ops)[part.item], w,
                            note, nullptr);
        }
        break;
    }
  }
}

// writeListing for a listing of several shares without moved blocks: the
// shares built a round at a time, a few for each core, each round handed
// to `write` share by share in order, so that no more than a round's
// shares are held.
void writeInShares(const Listing& l, const Parts& parts,
                   const std::vector<size_t>& starts, std::string_view la,
                   std::string_view lb, const ListingWriter& write) {
  std::string head;
  if (l.opts->mode == OutputMode::Unified) {
    appendPainted(head, l.p->file, "--- ", la);
    appendPainted(head, l.p->file, "+++ ", lb);
  } else if (l.opts->mode == OutputMode::Context) {
    appendPainted(head, l.p->file, "*** ", la);
    appendPainted(head, l.p->file, "--- ", lb);
  }
  write(head);
  const size_t shares = starts.size() - 1;
  const size_t round = std::min(shares, 2 * shareThreads());
  std::vector<std::string> texts(round);
  for (size_t s0 = 0; s0 < shares; s0 += round) {
    const size_t n = std::min(round, shares - s0);
    forEachShare(n, [&](size_t k) {
      std::string& sb = texts[k];
      sb.clear();
      appendParts(sb, l, parts, starts[s0 + k], starts[s0 + k + 1]);
    });
    for (size_t k = 0; k < n; ++k) write(texts[k]);
  }
}

}  // namespace

std::string render(const FormatOptions& opts, const File& a, const File& b,
                   const std::vector<Op>& ops, const std::vector<Hunk>& hunks,
                   std::string_view la, std::string_view lb,
                   const std::vector<Heading>& headings, const Moves& moves) {
  std::string sb;
  renderInto(sb, opts, a, b, ops, hunks, la, lb, headings, moves, nullptr);
  return sb;
}

void writeListing(const FormatOptions& opts, const File& a, const File& b,
                  const std::vector<Op>& ops, const std::vector<Hunk>& hunks,
                  std::string_view la, std::string_view lb,
                  const std::vector<Heading>& headings,
                  const ListingWriter& write, const Moves& moves) {
  // Without moved blocks no part of the listing depends on another but
  // through the headings, which are walked here first.
  if (moves.moves.empty()) {
    const Parts parts = partsOf(opts, a, b, ops, hunks);
    const std::vector<size_t> starts = shareStarts(parts.bytes);
    if (starts.size() > 2) {
      std::vector<std::string_view> headingOf;
      if (opts.mode == OutputMode::Unified) {
        headingOf.reserve(hunks.size());
        size_t next = 0;
        for (const Hunk& h : hunks) {
          headingOf.push_back(headingAt(headings, h.a1, next));
        }
      }
      const Palette p = paletteOf(opts);
      writeInShares({.opts = &opts,
                     .p = &p,
                     .a = &a,
                     .b = &b,
                     .ops = &ops,
                     .hunks = &hunks,
                     .headingOf = &headingOf},
                    parts, starts, la, lb, write);
      return;
    }
  }
  std::string sb;
  sb.reserve(2 * spillBytes);
  renderInto(sb, opts, a, b, ops, hunks, la, lb, headings, moves, &write);
  write(sb);
}

}  // namespace skein
