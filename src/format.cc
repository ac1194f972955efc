#include "format.h"

#include <utf8proc.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>

namespace skein {
namespace {

// Larger contexts change nothing (no file has that many lines), and capping
// keeps 2 * ctx and a span end plus ctx inside int64_t.
constexpr int64_t maxCtx = std::numeric_limits<int64_t>::max() / 4;

// Longest enclosing-declaration text shown before it is cut.
constexpr int64_t declMax = 48;

constexpr std::string_view replacementChar = "\xEF\xBF\xBD";  // U+FFFD

void appendInt(std::string& sb, int64_t v) {
  char buf[24];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
  sb.append(buf, r.ptr);
}

void appendRange(std::string& sb, int64_t start, int64_t count) {
  appendInt(sb, start);
  if (count > 1) {
    sb += ',';
    appendInt(sb, start + count - 1);
  }
}

void appendLine(std::string& sb, std::string_view mark, std::string_view s) {
  sb += mark;
  sb += s;
  sb += '\n';
}

// Bytes of lines [first, first + count) of f, clipped to the file; only
// sizes a reservation, so it reads the views and never the text.
int64_t spanBytes(const File& f, int64_t first, int64_t count) {
  const int64_t lo = std::max<int64_t>(first, 1);
  const int64_t hi = std::min<int64_t>(first + count - 1, std::ssize(f.Lines));
  int64_t n = 0;
  for (int64_t i = lo; i <= hi; ++i) {
    n += std::ssize(f.Lines[i - 1]);
  }
  return n;
}

// One UTF-8 character: its byte length and code point. A byte that starts
// no valid sequence is a character of its own, code point -1.
struct uchar {
  int64_t len = 1;
  int32_t cp = -1;
};

uchar decode(std::string_view s, size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    return {.len = 1, .cp = b};
  }
  utf8proc_int32_t cp = -1;
  const utf8proc_ssize_t n =
      utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                       static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
  if (n <= 0) {
    return {};
  }
  return {.len = n, .cp = cp};
}

// The declaration text of one line, if it has one.
std::optional<std::string> declText(std::string_view line) {
  size_t i = 0;
  while (i < line.size()) {
    const uchar c = decode(line, i);
    if (!isWhiteSpace(c.cp)) {
      break;
    }
    i += c.len;
  }
  const std::string_view s = line.substr(i);
  std::string_view prefix = "module ";
  if (!s.starts_with(prefix)) {
    prefix = "macro ";
    if (!s.starts_with(prefix)) {
      return std::nullopt;
    }
  }
  // Trailing white space is found walking forward: only where the last
  // other character ends matters, and once that passes the cut nothing
  // further can change the result, so long lines stop early.
  int64_t end = 0;
  for (size_t j = 0; j < s.size() && end <= declMax;) {
    const uchar c = decode(s, j);
    j += c.len;
    if (!isWhiteSpace(c.cp)) {
      end = static_cast<int64_t>(j);
    }
  }
  // The prefix ends in a space, so the trimmed text keeps it only when
  // something other than white space follows.
  if (end <= std::ssize(prefix)) {
    return std::nullopt;
  }
  if (end <= declMax) {
    return std::string(s.substr(0, end));
  }
  std::string out(s.substr(0, declMax));
  out += "...";
  return out;
}

// The nearest declaration on lines from `from` down to `downTo` (>= 1).
// Lines past the end are empty and never match, so the scan starts at the
// last line at most.
std::optional<std::string> scanDecl(const File& f, int64_t from,
                                    int64_t downTo) {
  for (int64_t n = std::min<int64_t>(from, std::ssize(f.Lines)); n >= downTo;
       --n) {
    if (std::optional<std::string> d = declText(lineOf(f, n))) {
      return d;
    }
  }
  return std::nullopt;
}

// hunkContext for successive hunks of one file. A later hunk's scan stops
// above the previous hunk's start and otherwise inherits that hunk's answer,
// so a listing scans each line once instead of once per hunk below it. A
// start that moves up invalidates what was carried.
struct declCarry {
  int64_t from = 0;  // lines 1..from are already searched
  std::string text{};
};

std::string_view carriedContext(const File& f, int64_t firstLine,
                                declCarry& c) {
  if (firstLine < c.from) {
    c = declCarry{};
  }
  if (std::optional<std::string> d = scanDecl(f, firstLine, c.from + 1)) {
    c.text = std::move(*d);
  }
  c.from = firstLine;
  return c.text;
}

// Appends `s` with its tabs expanded and stops once at least `limit` bytes
// were appended (the caller cuts there), so only the visible part of a long
// left column is expanded.
void appendExpanded(std::string& out, std::string_view s, size_t limit) {
  if (s.find('\t') == std::string_view::npos) {
    out += s.substr(0, limit);
    return;
  }
  const size_t start = out.size();
  int64_t column = 0;
  for (size_t i = 0; i < s.size() && out.size() - start < limit;) {
    const uchar c = decode(s, i);
    if (c.cp == '\t') {
      const int64_t k = 8 - column % 8;
      out.append(static_cast<size_t>(k), ' ');
      column += k;
    } else {
      out += c.cp < 0 ? replacementChar : s.substr(i, c.len);
      ++column;
    }
    i += c.len;
  }
}

// One side-by-side row: pad(clip(expandTabs(left), col), col), then the
// mark between single spaces, then the right text expanded and uncut.
void appendRow(std::string& sb, int64_t col, char mark, std::string_view left,
               std::string_view right) {
  const size_t start = sb.size();
  appendExpanded(sb, left, static_cast<size_t>(col));
  const size_t len = sb.size() - start;
  if (len > static_cast<size_t>(col)) {
    sb.resize(start + col);
  } else {
    sb.append(col - len, ' ');
  }
  sb += ' ';
  sb += mark;
  sb += ' ';
  appendExpanded(sb, right, std::string_view::npos);
  sb += '\n';
}

void appendHeader(std::string& sb, std::string_view m1, std::string_view la,
                  std::string_view m2, std::string_view lb) {
  appendLine(sb, m1, la);
  appendLine(sb, m2, lb);
}

}  // namespace

std::string_view lineOf(const File& f, int64_t n) {
  if (n < 1 || n > std::ssize(f.Lines)) {
    return {};
  }
  std::string_view s = f.Lines[n - 1];
  if (s.ends_with('\r')) {
    s.remove_suffix(1);
  }
  return s;
}

std::string rangeText(int64_t start, int64_t count) {
  std::string s;
  appendRange(s, start, count);
  return s;
}

std::string render(const Config& cfg, const File& a, const File& b,
                   const std::vector<Op>& ops, std::string_view la,
                   std::string_view lb) {
  std::string sb;
  if (cfg.Mode == "unified") {
    renderUnified(sb, cfg, a, b, ops, la, lb);
  } else if (cfg.Mode == "context") {
    renderContext(sb, cfg, a, b, ops, la, lb);
  } else if (cfg.Mode == "side") {
    renderSide(sb, cfg, a, b, ops);
  } else {
    renderNormal(sb, cfg, a, b, ops);
  }
  return sb;
}

void renderNormal(std::string& sb, const Config&, const File& a, const File& b,
                  const std::vector<Op>& ops) {
  int64_t want = 0;
  for (const Op& op : ops) {
    want += 48 + spanBytes(a, op.A1, op.AC) + 3 * op.AC +
            spanBytes(b, op.B1, op.BC) + 3 * op.BC;
  }
  sb.reserve(sb.size() + want);
  for (const Op& op : ops) {
    if (op.Kind == 'a') {
      appendInt(sb, op.A1 - 1);
    } else {
      appendRange(sb, op.A1, op.AC);
    }
    sb += op.Kind;
    if (op.Kind == 'd') {
      appendInt(sb, op.B1 - 1);
    } else {
      appendRange(sb, op.B1, op.BC);
    }
    sb += '\n';
    for (int64_t i = 0; i < op.AC; ++i) {
      appendLine(sb, "< ", lineOf(a, op.A1 + i));
    }
    if (op.Kind == 'c') {
      sb += "---\n";
    }
    for (int64_t i = 0; i < op.BC; ++i) {
      appendLine(sb, "> ", lineOf(b, op.B1 + i));
    }
  }
}

std::vector<hunk> groupHunksSized(const std::vector<Op>& ops, int64_t ctx,
                                  int64_t nA, int64_t nB) {
  std::vector<hunk> hs;
  if (ops.empty()) {
    return hs;
  }
  ctx = std::min(ctx, maxCtx);
  hunk cur{.ops = {ops.front()}};
  for (int64_t i = 1; i < std::ssize(ops); ++i) {
    const Op& prev = cur.ops.back();
    const Op& op = ops[i];
    if (op.A1 - (prev.A1 + prev.AC) <= 2 * ctx &&
        op.B1 - (prev.B1 + prev.BC) <= 2 * ctx) {
      cur.ops.push_back(op);
    } else {
      hs.push_back(std::move(cur));
      cur = hunk{.ops = {op}};
    }
  }
  hs.push_back(std::move(cur));
  for (hunk& h : hs) {
    const Op& first = h.ops.front();
    const Op& last = h.ops.back();
    h.a1 = std::max<int64_t>(first.A1 - ctx, 1);
    h.b1 = std::max<int64_t>(first.B1 - ctx, 1);
    const int64_t aEnd = std::min(last.A1 + last.AC - 1 + ctx, nA);
    const int64_t bEnd = std::min(last.B1 + last.BC - 1 + ctx, nB);
    h.ac = std::max<int64_t>(aEnd - h.a1 + 1, 0);
    h.bc = std::max<int64_t>(bEnd - h.b1 + 1, 0);
  }
  return hs;
}

std::string hunkContext(const File& f, int64_t firstLine) {
  return scanDecl(f, firstLine, 1).value_or("");
}

void renderUnified(std::string& sb, const Config& cfg, const File& a,
                   const File& b, const std::vector<Op>& ops,
                   std::string_view la, std::string_view lb) {
  const std::vector<hunk> hs = groupHunksSized(
      ops, cfg.Context, std::ssize(a.Lines), std::ssize(b.Lines));
  int64_t want = 16 + std::ssize(la) + std::ssize(lb);
  for (const hunk& h : hs) {
    want += 120 + spanBytes(a, h.a1, h.ac) + 2 * h.ac;
    for (const Op& op : h.ops) {
      want += spanBytes(b, op.B1, op.BC) + 2 * op.BC;
    }
  }
  sb.reserve(sb.size() + want);

  appendHeader(sb, "--- ", la, "+++ ", lb);
  declCarry carry;
  for (const hunk& h : hs) {
    const std::string_view decl =
        cfg.Text ? std::string_view() : carriedContext(a, h.a1, carry);
    sb += "@@ -";
    appendInt(sb, h.a1);
    sb += ',';
    appendInt(sb, h.ac);
    sb += " +";
    appendInt(sb, h.b1);
    sb += ',';
    appendInt(sb, h.bc);
    sb += " @@";
    if (!decl.empty()) {
      sb += ' ';
      sb += decl;
    }
    sb += '\n';
    int64_t ai = h.a1;
    int64_t bi = h.b1;
    const int64_t endA = h.a1 + h.ac - 1;
    for (const Op& op : h.ops) {
      for (; ai < op.A1 && ai <= endA; ++ai) {
        appendLine(sb, " ", lineOf(a, ai));
      }
      // Two ops may share a line (two statements on it both changed). Each
      // line is written once, and an op never marks a line outside its own
      // span: only the part the positions have not yet passed is written.
      for (; ai < op.A1 + op.AC; ++ai) {
        appendLine(sb, "-", lineOf(a, ai));
      }
      bi = std::max(bi, op.B1);
      for (; bi < op.B1 + op.BC; ++bi) {
        appendLine(sb, "+", lineOf(b, bi));
      }
    }
    for (; ai <= endA; ++ai) {
      appendLine(sb, " ", lineOf(a, ai));
    }
  }
}

namespace {

// One side of an op, so both halves of a context hunk share one writer.
struct opSide {
  int64_t first = 0;
  int64_t count = 0;
};

// One half of a context hunk: the range line ("*** 1,3 ****" or
// "--- 1,3 ----", the end is first - 1 for an empty span), then lines
// first..first+count-1 of `f` with the lines of the ops marked `mark` ("! "
// for a change). Two ops may share a line; each line is written once and an
// op never marks a line outside its own span.
void contextHalf(std::string& sb, const File& f, int64_t first, int64_t count,
                 std::string_view open, std::string_view close,
                 const std::vector<Op>& ops, opSide (*side)(const Op&),
                 std::string_view mark) {
  sb += open;
  appendInt(sb, first);
  sb += ',';
  appendInt(sb, first + count - 1);
  sb += close;
  int64_t at = first;
  const int64_t last = first + count - 1;
  for (const Op& op : ops) {
    const opSide s = side(op);
    for (; at < s.first && at <= last; ++at) {
      appendLine(sb, "  ", lineOf(f, at));
    }
    const std::string_view m = op.Kind == 'c' ? "! " : mark;
    for (; at < s.first + s.count; ++at) {
      appendLine(sb, m, lineOf(f, at));
    }
  }
  for (; at <= last; ++at) {
    appendLine(sb, "  ", lineOf(f, at));
  }
}

opSide firstSide(const Op& op) { return {op.A1, op.AC}; }
opSide secondSide(const Op& op) { return {op.B1, op.BC}; }

}  // namespace

void renderContext(std::string& sb, const Config& cfg, const File& a,
                   const File& b, const std::vector<Op>& ops,
                   std::string_view la, std::string_view lb) {
  const std::vector<hunk> hs = groupHunksSized(
      ops, cfg.Context, std::ssize(a.Lines), std::ssize(b.Lines));
  int64_t want = 16 + std::ssize(la) + std::ssize(lb);
  for (const hunk& h : hs) {
    want += 80 + spanBytes(a, h.a1, h.ac) + 3 * h.ac +
            spanBytes(b, h.b1, h.bc) + 3 * h.bc;
  }
  sb.reserve(sb.size() + want);

  appendHeader(sb, "*** ", la, "--- ", lb);
  for (const hunk& h : hs) {
    sb += "***************\n";
    contextHalf(sb, a, h.a1, h.ac, "*** ", " ****\n", h.ops, firstSide, "- ");
    contextHalf(sb, b, h.b1, h.bc, "--- ", " ----\n", h.ops, secondSide, "+ ");
  }
}

void renderSide(std::string& sb, const Config& cfg, const File& a,
                const File& b, const std::vector<Op>& ops) {
  const int64_t width = std::max<int64_t>(cfg.Width, 20);
  const int64_t col = (width - 3) / 2;
  const int64_t nA = std::ssize(a.Lines);

  // Every row holds col + 4 bytes besides its right text.
  int64_t rows = cfg.SuppressCommon ? 0 : nA;
  int64_t right = cfg.SuppressCommon ? 0 : std::ssize(b.Src);
  for (const Op& op : ops) {
    rows += std::max(op.AC, op.BC);
    if (cfg.SuppressCommon) {
      right += spanBytes(b, op.B1, op.BC);
    }
  }
  if (rows == 0 ||
      col + 4 <= (std::numeric_limits<int64_t>::max() - right) / rows) {
    sb.reserve(sb.size() + rows * (col + 4) + right);
  }

  const auto row = [&sb, col](char mark, std::string_view left,
                              std::string_view right) {
    appendRow(sb, col, mark, left, right);
  };
  int64_t ai = 1;
  int64_t bi = 1;
  for (const Op& op : ops) {
    if (!cfg.SuppressCommon) {
      for (; ai < op.A1; ++ai, ++bi) {
        row(' ', lineOf(a, ai), lineOf(b, bi));
      }
    }
    for (int64_t i = 0; i < std::max(op.AC, op.BC); ++i) {
      const bool inA = i < op.AC;
      const bool inB = i < op.BC;
      row(inA && inB ? '|' : (inA ? '<' : '>'),
          inA ? lineOf(a, op.A1 + i) : std::string_view(),
          inB ? lineOf(b, op.B1 + i) : std::string_view());
    }
    ai = op.A1 + op.AC;
    bi = op.B1 + op.BC;
  }
  if (!cfg.SuppressCommon) {
    for (; ai <= nA; ++ai, ++bi) {
      row(' ', lineOf(a, ai), lineOf(b, bi));
    }
  }
}

std::string expandTabs(std::string_view s) {
  std::string out;
  appendExpanded(out, s, std::string_view::npos);
  return out;
}

std::string_view clip(std::string_view s, int64_t w) {
  return s.substr(
      0, static_cast<size_t>(std::clamp<int64_t>(w, 0, std::ssize(s))));
}

std::string pad(std::string_view s, int64_t w) {
  std::string out(s);
  if (w > std::ssize(s)) {
    out.append(static_cast<size_t>(w - std::ssize(s)), ' ');
  }
  return out;
}

}  // namespace skein
