#include "hunks.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "shares.h"

namespace skein {
namespace {

// Larger contexts change nothing (no file has that many lines), and capping
// keeps 2 * ctx and a span end plus ctx inside int64_t.
constexpr int64_t maxCtx = std::numeric_limits<int64_t>::max() / 4;

// Hunks (or ops) are judged in shares of this many, on every core when
// there is more than one share: each judgement lexes around its hunk again,
// and a netlist with edits all over it has tens of thousands of hunks.
constexpr size_t hunksPerShare = 512;

// A place to cut both files: before line `a` of the first and line `b` of
// the second.
struct Cut {
  int64_t a = 0;
  int64_t b = 0;
};

// Where a hunk starts or ends, and where the files are cut in step beyond
// it: the lines between the two read the same in both files.
struct Bound {
  Cut hunk{};
  Cut sync{};
};

// Whether line i of x and line j of y are the same byte for byte, line feed
// included: only such a line can stand in a hunk as context (a patch tool
// must find it in both files) or be left out of a hunk between two cuts.
bool sameLine(const CutSide& x, int64_t i, const CutSide& y, int64_t j) {
  return rawLine(*x.file, i) == rawLine(*y.file, j) &&
         lacksLineFeed(*x.file, i) == lacksLineFeed(*y.file, j);
}

// How many of the `want` line pairs from (i, j) onward (step +1) or
// backward (step -1) read the same in both files, counting on from `known`
// pairs already found the same.
int64_t sameRun(const CutSide& x, int64_t i, const CutSide& y, int64_t j,
                int64_t step, int64_t known, int64_t want) {
  int64_t d = known;
  while (d < want && i + step * d >= 1 && j + step * d >= 1 &&
         i + step * d <= lineCount(*x.file) &&
         j + step * d <= lineCount(*y.file) &&
         sameLine(x, i + step * d, y, j + step * d)) {
    ++d;
  }
  return d;
}

bool sameLines(const CutSide& a, int64_t a1, const CutSide& b, int64_t b1,
               int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    if (!sameLine(a, a1 + i, b, b1 + i)) {
      return false;
    }
  }
  return true;
}

// Searching an equal stretch for a place to cut a hunk's start or end.
// The stretch pairs unit boundaries u and v one for one; at each pair the
// two files can be cut in step at any of their clean boundaries. `toward`
// is -1 when the search climbs from the hunk's first run (a start) and +1
// when it descends from its last run (an end). The lines between such a cut
// and the wanted place may stay outside the hunk when they read the same in
// both files, so the wanted place itself is taken when that holds;
// otherwise the hunk reaches out to the nearest cut. Nothing when the
// stretch has no cut at all.
struct Search {
  const CutSide& a;
  const CutSide& b;
  Cut want;
  int64_t toward = -1;
  int64_t same = 0;        // line pairs beyond `want` known to read the same
  bool sameEnded = false;  // and the next pair does not
  // A cut between the changes and the wanted place must stay at or beyond
  // this first-file line, so that a hunk never ends up without a line of
  // the first file (patch places such a hunk by its start line alone).
  // It must not pass the changes in the second file either.
  Cut innerLimit{};
};

// The distance from `want` to the cut line `at`, measured away from the
// hunk (lines a cut leaves between itself and the wanted place).
int64_t away(const Search& s, int64_t want, int64_t at) {
  return s.toward < 0 ? want - at : at - want;
}

// Whether the first `d` pairs beyond the wanted place read the same. For a
// start they are the lines just above it, for an end those from it on.
bool sameFor(Search& s, int64_t d) {
  if (s.same < d && !s.sameEnded) {
    const int64_t i = s.toward < 0 ? s.want.a - 1 : s.want.a;
    const int64_t j = s.toward < 0 ? s.want.b - 1 : s.want.b;
    s.same = sameRun(s.a, i, s.b, j, s.toward, s.same, d);
    s.sameEnded = s.same < d;
  }
  return s.same >= d;
}

// Of the nearest cut at or beyond the wanted place (more context) and the
// nearest between it and the changes (less), the one that shows the files
// as they are: the outer one when the lines between the two read the same,
// the inner one when they differ in layout, which the hunk would otherwise
// have to show as removed and added.
std::optional<Bound> choose(const Search& s, std::optional<Bound> outer,
                            std::optional<Cut> inner) {
  if (!inner) {
    return outer;
  }
  if (!outer) {
    return Bound{*inner, *inner};
  }
  const Cut lo = s.toward < 0 ? outer->hunk : *inner;
  const Cut hi = s.toward < 0 ? *inner : outer->hunk;
  if (hi.a - lo.a == hi.b - lo.b &&
      sameLines(s.a, lo.a, s.b, lo.b, hi.a - lo.a)) {
    return outer;
  }
  return Bound{*inner, *inner};
}

std::optional<Bound> search(Search& s, int64_t uA, int64_t uB, int64_t steps) {
  std::optional<Bound> nearest;
  std::optional<Cut> inner;  // the nearest cut between the changes and want
  for (int64_t k = 0; k <= steps; ++k) {
    const std::vector<CutSpan> sa = s.a.cuts(uA + s.toward * k);
    const std::vector<CutSpan> sb = s.b.cuts(uB + s.toward * k);
    // The fewest lines any cut here leaves beyond the wanted place.
    int64_t fewest = std::numeric_limits<int64_t>::max();
    for (const CutSpan& x : sa) {
      for (const CutSpan& y : sb) {
        const int64_t ax = s.toward < 0 ? x.last : x.first;
        const int64_t ay = s.toward < 0 ? y.last : y.first;
        const int64_t bx = s.toward < 0 ? x.first : x.last;
        const int64_t by = s.toward < 0 ? y.first : y.last;
        // A cut at or beyond the wanted place on both sides.
        if (!nearest && away(s, s.want.a, bx) >= 0 &&
            away(s, s.want.b, by) >= 0) {
          const Cut c{
              s.toward < 0 ? std::min(s.want.a, ax) : std::max(s.want.a, ax),
              s.toward < 0 ? std::min(s.want.b, ay) : std::max(s.want.b, ay)};
          nearest = Bound{c, c};
        }
        // A cut between the changes and the wanted place on both sides;
        // later steps come nearer to the wanted place.
        if (away(s, s.want.a, ax) <= 0 && away(s, s.want.b, ay) <= 0) {
          const Cut c{
              s.toward < 0 ? std::max(bx, s.want.a) : std::min(bx, s.want.a),
              s.toward < 0 ? std::max(by, s.want.b) : std::min(by, s.want.b)};
          if (away(s, s.innerLimit.a, c.a) >= 0 &&
              away(s, s.innerLimit.b, c.b) >= 0) {
            inner = c;
          }
        }
        const int64_t lo = std::max(
            {away(s, s.want.a, ax), away(s, s.want.b, ay), int64_t{0}});
        const int64_t hi =
            std::min(away(s, s.want.a, bx), away(s, s.want.b, by));
        fewest = std::min(fewest, lo);
        if (lo <= hi && sameFor(s, lo)) {
          return Bound{s.want,
                       {s.want.a + s.toward * lo, s.want.b + s.toward * lo}};
        }
      }
    }
    // Cuts further on leave still more lines, which no longer all read
    // the same.
    if (nearest && s.sameEnded && fewest > s.same) {
      return choose(s, nearest, inner);
    }
  }
  return choose(s, nearest, inner);
}

// Where the hunk that wants to start before (want.a, want.b) may start,
// searching the equal stretch that ends at its first run [.., runA) against
// [.., runB) and begins at unit loA.
std::optional<Bound> findStart(const CutSide& a, const CutSide& b, Cut want,
                               int64_t loA, const Op& first) {
  const int64_t runA = first.unitsA.first;
  const int64_t runB = first.unitsB.first;
  Search s{a, b, want, -1};
  s.innerLimit = {first.ac > 0 ? first.a1 : first.a1 - 1, first.b1};
  return search(s, runA, runB, runA - loA);
}

// Where the hunk that wants to be cut before (want.a, want.b) may end,
// searching the equal stretch from its last run's end up to unit hiA.
std::optional<Bound> findEnd(const CutSide& a, const CutSide& b, Cut want,
                             const Op& last, int64_t hiA) {
  const int64_t runA = last.unitsA.end;
  const int64_t runB = last.unitsB.end;
  Search s{a, b, want, 1};
  s.innerLimit = {last.ac > 0 ? last.a1 + last.ac : last.a1 + 1,
                  last.b1 + last.bc};
  return search(s, runA, runB, hiA - runA);
}

// The ops [first, last] of one hunk and where it is cut.
struct Group {
  int64_t first = 0;
  int64_t last = 0;
  Bound start{};
  Bound end{};  // cut before these lines: the hunk ends on the line above
};

// A hunk and the ops [first, last] it shows.
struct Planned {
  Hunk hunk{};
  int64_t first = 0;
  int64_t last = 0;
};

// One piece of a hunk before it is shown: a stretch between changes (or
// before the first or after the last), or a change.
struct Piece {
  bool gap = false;
  int64_t a1 = 0;
  int64_t ac = 0;
  int64_t b1 = 0;
  int64_t bc = 0;
};

bool cleanGap(const CutSide& a, const CutSide& b, const Piece& p) {
  return p.ac == p.bc && sameLines(a, p.a1, b, p.b1, p.ac);
}

void addSegment(std::vector<Segment>& body, Segment s) {
  if (s.ac > 0 || s.bc > 0) {
    body.push_back(s);
  }
}

// A stretch of pieces between two changes that replace lines on both sides.
// Where every gap in it reads the same in both files, the gaps are context
// and the changes show as they are. Otherwise its lines are compared as
// text: what both ends share is context, the rest one change.
void showRegion(const CutSide& a, const CutSide& b,
                const std::vector<Piece>& ps, std::vector<Segment>& body) {
  if (std::all_of(ps.begin(), ps.end(), [&](const Piece& p) {
        return !p.gap || cleanGap(a, b, p);
      })) {
    for (const Piece& p : ps) {
      addSegment(
          body, p.gap ? Segment{true, p.ac, p.bc} : Segment{false, p.ac, p.bc});
    }
    return;
  }
  // The pieces run on in both files without holes, so the region is one
  // stretch of lines on each side.
  const int64_t a1 = ps.front().a1;
  const int64_t b1 = ps.front().b1;
  int64_t na = 0;
  int64_t nb = 0;
  for (const Piece& p : ps) {
    na += p.ac;
    nb += p.bc;
  }
  int64_t head = 0;
  while (head < na && head < nb && sameLine(a, a1 + head, b, b1 + head)) {
    ++head;
  }
  int64_t tail = 0;
  while (tail < na - head && tail < nb - head &&
         sameLine(a, a1 + na - 1 - tail, b, b1 + nb - 1 - tail)) {
    ++tail;
  }
  addSegment(body, {true, head, head});
  addSegment(body, {false, na - head - tail, nb - head - tail});
  addSegment(body, {true, tail, tail});
}

// Patch tools take a hunk with less context after its last change than
// before its first as one that must end at the end of the file. Where that
// comes out away from the file's end, the surplus leading context is left
// out of the hunk when it reads the same in both files (it then joins the
// lines the two files share before the hunk), or else shown as removed and
// added again, which leaves the hunk no leading context at all.
void balance(Hunk& h, const CutSide& a, const CutSide& b) {
  std::vector<Segment>& body = h.body;
  const auto changed = [](const Segment& s) { return !s.context; };
  if (std::none_of(body.begin(), body.end(), changed)) {
    return;
  }
  const int64_t lead = body.front().context ? body.front().ac : 0;
  const int64_t trail = body.back().context ? body.back().ac : 0;
  if (lead <= trail || h.a1 + h.ac - 1 >= lineCount(*a.file)) {
    return;
  }
  const int64_t k = lead - trail;
  body.front().ac -= k;
  body.front().bc -= k;
  // A hunk left with no first-file line would be placed by its start line
  // alone, which patch tools read as the line before, not after, the
  // insertion; such a hunk keeps its lines as removed and added instead.
  if (h.ac > k && sameLines(a, h.a1, b, h.b1, k)) {
    h.a1 += k;
    h.ac -= k;
    h.b1 += k;
    h.bc -= k;
  } else {
    body.insert(body.begin(), Segment{false, k, k});
  }
  if (body.size() > 1 && body[1].context && body[1].ac == 0) {
    body.erase(body.begin() + 1);
  }
  if (body.front().context && body.front().ac == 0) {
    body.erase(body.begin());
  }
}

Hunk showGroup(const std::vector<Op>& ops, const Group& g, const CutSide& a,
               const CutSide& b) {
  const Cut start = g.start.hunk;
  const Cut end = g.end.hunk;
  Hunk h{.a1 = start.a,
         .ac = end.a - start.a,
         .b1 = start.b,
         .bc = end.b - start.b};
  std::vector<Piece> pieces;
  int64_t pa = start.a;
  int64_t pb = start.b;
  for (int64_t i = g.first; i <= g.last; ++i) {
    const Op& op = ops[i];
    // Ops never overlap and come in order in both files; the clamps only
    // keep a malformed list from moving backwards.
    const int64_t ga = std::max<int64_t>(op.a1 - pa, 0);
    const int64_t gb = std::max<int64_t>(op.b1 - pb, 0);
    pieces.push_back({true, pa, ga, pb, gb});
    pa += ga;
    pb += gb;
    const int64_t ac = std::max<int64_t>(op.a1 + op.ac - pa, 0);
    const int64_t bc = std::max<int64_t>(op.b1 + op.bc - pb, 0);
    pieces.push_back({false, pa, ac, pb, bc});
    pa += ac;
    pb += bc;
  }
  pieces.push_back({true, pa, std::max<int64_t>(end.a - pa, 0), pb,
                    std::max<int64_t>(end.b - pb, 0)});
  // The classic hunk: every stretch between changes as context, which it can
  // only be where it is the same line for line in both files.
  if (std::all_of(pieces.begin(), pieces.end(),
                  [](const Piece& p) { return !p.gap || p.ac == p.bc; })) {
    for (const Piece& p : pieces) {
      addSegment(h.body, {p.gap, p.ac, p.bc});
    }
    balance(h, a, b);
    if (std::all_of(pieces.begin(), pieces.end(), [&](const Piece& p) {
          return !p.gap || sameLines(a, p.a1, b, p.b1, p.ac);
        })) {
      return h;
    }
    h = Hunk{.a1 = start.a,
             .ac = end.a - start.a,
             .b1 = start.b,
             .bc = end.b - start.b};
  }
  std::vector<Piece> region;
  for (const Piece& p : pieces) {
    if (!p.gap && p.ac > 0 && p.bc > 0) {
      if (!region.empty()) showRegion(a, b, region, h.body);
      region.clear();
      addSegment(h.body, {false, p.ac, p.bc});
      continue;
    }
    region.push_back(p);
  }
  if (!region.empty()) showRegion(a, b, region, h.body);
  balance(h, a, b);
  return h;
}

// Where the equal stretch before ops[i] may be cut: the end of the hunk
// that holds ops[i - 1] and the start of the one that holds ops[i]. Nothing
// is sought across a stretch too short to leave between two hunks, nor
// before the first op's start and after the last op's end.
struct Stretch {
  bool sought = false;
  std::optional<Bound> end{};
  std::optional<Bound> start{};
};

// The hunks of `ops` cut in step: each starts and ends where the two files
// can be cut so that what lies between two hunks compares equal.
std::vector<Planned> inStepHunks(const std::vector<Op>& ops, int64_t ctx,
                                 const CutSide& a, const CutSide& b) {
  std::vector<Planned> out;
  if (ops.empty()) {
    return out;
  }
  const int64_t nA = lineCount(*a.file);
  const int64_t nB = lineCount(*b.file);
  const int64_t n = std::ssize(ops);
  auto wantStart = [&](const Op& op) {
    return Cut{std::max<int64_t>(op.a1 - ctx, 1),
               std::max<int64_t>(op.b1 - ctx, 1)};
  };
  // Cut before the line after the wanted last line, which may be one past
  // the file.
  auto wantEnd = [&](const Op& op) {
    return Cut{std::min(op.a1 + op.ac - 1 + ctx, nA) + 1,
               std::min(op.b1 + op.bc - 1 + ctx, nB) + 1};
  };
  // Ops close together (at most 2 * ctx unchanged lines between them in
  // both files) share a hunk without looking for a cut between them.
  const auto close = [&](int64_t i) {
    const Op& last = ops[i - 1];
    return ops[i].a1 - (last.a1 + last.ac) <= 2 * ctx &&
           ops[i].b1 - (last.b1 + last.bc) <= 2 * ctx;
  };
  // Each stretch is searched apart from the others (the grouping below only
  // reads the results), so a listing of many hunks is searched on every
  // core. Stretch i lies before ops[i]; stretch n is the one after the last
  // op, and the file start lies before the first op's run.
  std::vector<Stretch> stretches(static_cast<size_t>(n) + 1);
  forEachRange(stretches.size(), hunksPerShare, [&](size_t first, size_t end) {
    for (auto i = static_cast<int64_t>(first); i < static_cast<int64_t>(end);
         ++i) {
      Stretch& st = stretches[i];
      if (i > 0 && i < n && close(i)) continue;
      st.sought = true;
      if (i > 0) {
        const Op& last = ops[i - 1];
        const int64_t hiA = i < n ? ops[i].unitsA.first : a.units;
        st.end = findEnd(a, b, wantEnd(last), last, hiA);
      }
      if (i < n) {
        const int64_t loA = i > 0 ? ops[i - 1].unitsA.end : 0;
        st.start = findStart(a, b, wantStart(ops[i]), loA, ops[i]);
      }
    }
  });
  std::vector<Group> groups;
  Group cur{.first = 0, .last = 0};
  cur.start = stretches[0].start.value_or(Bound{{1, 1}, {1, 1}});
  for (int64_t i = 1; i <= n; ++i) {
    const Stretch& st = stretches[i];
    if (!st.sought) {
      cur.last = i;
      continue;
    }
    if (i < n) {
      // Hunks whose lines or in-step cuts would touch or overlap, or a
      // stretch with no place to cut, make one hunk.
      const std::optional<Bound>& end = st.end;
      const std::optional<Bound>& start = st.start;
      if (!end || !start || start->sync.a < end->sync.a ||
          start->sync.b < end->sync.b || start->hunk.a <= end->hunk.a ||
          start->hunk.b <= end->hunk.b) {
        cur.last = i;
        continue;
      }
      cur.end = *end;
      groups.push_back(cur);
      cur = Group{.first = i, .last = i, .start = *start};
      continue;
    }
    const Cut fileEnd{nA + 1, nB + 1};
    cur.end = st.end.value_or(Bound{fileEnd, fileEnd});
    groups.push_back(cur);
  }
  out.resize(groups.size());
  forEachRange(groups.size(), hunksPerShare, [&](size_t first, size_t end) {
    for (size_t k = first; k < end; ++k) {
      out[k] = {showGroup(ops, groups[k], a, b), groups[k].first,
                groups[k].last};
    }
  });
  return out;
}

// The hunks the classic grouping gives: ops at most 2 * ctx unchanged lines
// apart in both files share one, which spans `ctx` lines around its ops
// within the files; the stretches between and around the ops are shown as
// context from the first file, whatever the second holds there.
std::vector<Planned> classicHunks(const std::vector<Op>& ops, int64_t ctx,
                                  int64_t nA, int64_t nB) {
  std::vector<Planned> out;
  for (int64_t i = 0; i < std::ssize(ops);) {
    int64_t j = i;
    while (j + 1 < std::ssize(ops) &&
           ops[j + 1].a1 - (ops[j].a1 + ops[j].ac) <= 2 * ctx &&
           ops[j + 1].b1 - (ops[j].b1 + ops[j].bc) <= 2 * ctx) {
      ++j;
    }
    const Op& first = ops[i];
    const Op& last = ops[j];
    const int64_t aStart = std::max<int64_t>(first.a1 - ctx, 1);
    const int64_t bStart = std::max<int64_t>(first.b1 - ctx, 1);
    const int64_t aEnd = std::min(last.a1 + last.ac - 1 + ctx, nA);
    const int64_t bEnd = std::min(last.b1 + last.bc - 1 + ctx, nB);
    Hunk h{.a1 = aStart,
           .ac = std::max<int64_t>(aEnd - aStart + 1, 0),
           .b1 = bStart,
           .bc = std::max<int64_t>(bEnd - bStart + 1, 0)};
    int64_t ai = aStart;
    int64_t bi = bStart;
    for (int64_t k = i; k <= j; ++k) {
      const Op& op = ops[k];
      const int64_t ga = std::max<int64_t>(op.a1 - ai, 0);
      const int64_t gb = std::max<int64_t>(op.b1 - bi, 0);
      h.body.push_back({true, ga, gb});
      h.body.push_back({false, op.ac, op.bc});
      ai += ga + op.ac;
      bi += gb + op.bc;
    }
    h.body.push_back({true, std::max<int64_t>(aEnd - ai + 1, 0),
                      std::max<int64_t>(bEnd - bi + 1, 0)});
    out.push_back({std::move(h), i, j});
    i = j + 1;
  }
  return out;
}

char openAt(const CutSide& f, int64_t line) {
  return f.openAt ? f.openAt(line) : 0;
}

// Whether a classic hunk is a patch as it stands: its ops do not overlap,
// its header counts its body, every context line is byte for byte the line
// at that place in both files, and where it has less context after its
// changes than before them it ends both files (patch tools anchor such a
// hunk at the end), and what is open at its start and at its end (a comment
// or string that spans lines) is the same in both files. Applied forward or
// in reverse it then turns its lines of one file into exactly its lines of
// the other.
bool usable(const Planned& p, const std::vector<Op>& ops, const CutSide& a,
            const CutSide& b) {
  const Hunk& h = p.hunk;
  int64_t ai = h.a1;
  int64_t bi = h.b1;
  for (int64_t k = p.first; k <= p.last; ++k) {
    if (ops[k].a1 < ai || ops[k].b1 < bi) return false;
    ai = ops[k].a1 + ops[k].ac;
    bi = ops[k].b1 + ops[k].bc;
  }
  ai = h.a1;
  bi = h.b1;
  for (const Segment& s : h.body) {
    if (s.context && (s.ac != s.bc || !sameLines(a, ai, b, bi, s.ac))) {
      return false;
    }
    ai += s.ac;
    bi += s.bc;
  }
  if (ai != h.a1 + h.ac || bi != h.b1 + h.bc) return false;
  const int64_t lead = h.body.front().ac;
  const int64_t trail = h.body.back().ac;
  if (trail < lead && (h.a1 + h.ac - 1 != lineCount(*a.file) ||
                       h.b1 + h.bc - 1 != lineCount(*b.file))) {
    return false;
  }
  // A change can end on a line where a comment opens and runs on. A hunk
  // that stops there in one file but not in the other leaves the comment
  // open in the patched file, swallowing what follows (or closes one that
  // was never opened).
  return openAt(a, h.a1) == openAt(b, h.b1) &&
         openAt(a, h.a1 + h.ac) == openAt(b, h.b1 + h.bc);
}

// The line before which f can be cut ahead of unit u (the cuts give at most
// one), or `fallback` when no line boundary there is clean.
int64_t cutLine(const CutSide& f, int64_t u, int64_t fallback) {
  const std::vector<CutSpan> spans = f.cuts(u);
  return spans.empty() ? fallback : spans.back().last;
}

// An op alone in its run, moved to the lines that really differ. The
// comparison places a change between the units around it, and the blank and
// comment lines there belong to neither side: an insertion before the first
// unit of a file that opens with a licence is placed at line 1. A hunk for
// it then had to show the licence as removed and added. Here the lines
// between the places where each file may be cut around the run are
// compared byte for byte from both ends, and the op keeps only what
// differs, as a line diff would place it.
Op tighten(const Op& op, const CutSide& a, const CutSide& b) {
  const int64_t loA = cutLine(a, op.unitsA.first, op.a1);
  const int64_t loB = cutLine(b, op.unitsB.first, op.b1);
  const int64_t hiA = cutLine(a, op.unitsA.end, op.a1 + op.ac);
  const int64_t hiB = cutLine(b, op.unitsB.end, op.b1 + op.bc);
  if (loA > op.a1 || loB > op.b1 || hiA < op.a1 + op.ac ||
      hiB < op.b1 + op.bc) {
    return op;
  }
  int64_t na = hiA - loA;
  int64_t nb = hiB - loB;
  int64_t head = 0;
  while (head < na && head < nb && sameLine(a, loA + head, b, loB + head)) {
    ++head;
  }
  int64_t tail = 0;
  while (tail < na - head && tail < nb - head &&
         sameLine(a, hiA - 1 - tail, b, hiB - 1 - tail)) {
    ++tail;
  }
  na -= head + tail;
  nb -= head + tail;
  if (na == 0 && nb == 0) return op;
  Op t = op;
  t.a1 = loA + head;
  t.ac = na;
  t.b1 = loB + head;
  t.bc = nb;
  t.kind = opKind(na, nb);
  return t;
}

}  // namespace

std::vector<Hunk> planHunks(const std::vector<Op>& ops, int64_t context,
                            const CutSide& a, const CutSide& b) {
  const int64_t ctx = std::min(context, maxCtx);
  std::vector<Planned> classic =
      classicHunks(ops, ctx, lineCount(*a.file), lineCount(*b.file));
  // Each hunk is judged alone: on a large listing, on every core.
  std::vector<char> fits(classic.size());
  forEachRange(classic.size(), hunksPerShare, [&](size_t first, size_t end) {
    for (size_t k = first; k < end; ++k)
      fits[k] = usable(classic[k], ops, a, b);
  });
  // Ops whose listing must be cut in step: those of every classic hunk that
  // is not a patch as it stands.
  std::vector<bool> inStep(ops.size(), false);
  bool any = false;
  for (size_t k = 0; k < classic.size(); ++k) {
    if (!fits[k]) {
      const Planned& p = classic[k];
      std::fill(inStep.begin() + p.first, inStep.begin() + p.last + 1, true);
      any = true;
    }
  }
  std::vector<Hunk> out;
  if (!any) {
    for (Planned& p : classic) out.push_back(std::move(p.hunk));
    return out;
  }
  std::vector<Op> tight(ops.size());
  forEachRange(ops.size(), hunksPerShare, [&](size_t first, size_t end) {
    for (size_t k = first; k < end; ++k) {
      const bool alone =
          (k == 0 || ops[k - 1].unitsA.first != ops[k].unitsA.first) &&
          (k + 1 == ops.size() ||
           ops[k + 1].unitsA.first != ops[k].unitsA.first);
      tight[k] = alone ? tighten(ops[k], a, b) : ops[k];
    }
  });
  const std::vector<Planned> planned = inStepHunks(tight, ctx, a, b);
  // A hunk of either kind that shares an op with one cut in step is cut in
  // step too, and so are two chosen hunks that would overlap, until the
  // choice settles: then every op lies in exactly one chosen hunk.
  for (bool changed = true; changed;) {
    changed = false;
    for (const std::vector<Planned>* list :
         {&planned, static_cast<const std::vector<Planned>*>(&classic)}) {
      for (const Planned& p : *list) {
        const auto first = inStep.begin() + p.first;
        const auto end = inStep.begin() + p.last + 1;
        if (std::any_of(first, end, [](bool x) { return x; }) &&
            !std::all_of(first, end, [](bool x) { return x; })) {
          std::fill(first, end, true);
          changed = true;
        }
      }
    }
    if (changed) continue;
    const Planned* prev = nullptr;
    size_t ci = 0;
    size_t pi = 0;
    for (;;) {
      // The next chosen hunk in op order: both lists pass over the hunks
      // not chosen first, so neither can fall behind the other.
      while (ci < classic.size() && inStep[classic[ci].first]) ++ci;
      while (pi < planned.size() && !inStep[planned[pi].first]) ++pi;
      if (ci == classic.size() && pi == planned.size()) break;
      const Planned* cur =
          ci < classic.size() && (pi == planned.size() ||
                                  classic[ci].first < planned[pi].first)
              ? &classic[ci++]
              : &planned[pi++];
      if (prev != nullptr && (cur->hunk.a1 < prev->hunk.a1 + prev->hunk.ac ||
                              cur->hunk.b1 < prev->hunk.b1 + prev->hunk.bc)) {
        const auto first = inStep.begin() + prev->first;
        const auto end = inStep.begin() + cur->last + 1;
        // Hunks cut in step from the same ops never overlap; should two
        // ever do, the choice cannot change and must not go round again.
        changed = !std::all_of(first, end, [](bool x) { return x; });
        std::fill(first, end, true);
        break;
      }
      prev = cur;
    }
  }
  size_t pi = 0;
  for (Planned& p : classic) {
    if (!inStep[p.first]) {
      for (; pi < planned.size() && planned[pi].first < p.first; ++pi) {
        if (inStep[planned[pi].first]) out.push_back(planned[pi].hunk);
      }
      out.push_back(std::move(p.hunk));
    }
  }
  for (; pi < planned.size(); ++pi) {
    if (inStep[planned[pi].first]) out.push_back(planned[pi].hunk);
  }
  return out;
}

}  // namespace skein
