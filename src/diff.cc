#include "diff.h"

#include <algorithm>
#include <utility>

#include "refine.h"

namespace skein {
namespace {

// Middles with at most this many units a side are aligned exactly.
constexpr int64_t tableLimit = 400;
// Nested patience splits; a larger middle below this many stays one 'c'.
constexpr int depthLimit = 64;
// Runs with more unit pairs than this are never refined.
constexpr int64_t refineLimit = 200;

// The two sequences and the one script that every level of rec appends to.
struct aligner {
  const std::vector<Unit>& a;
  const std::vector<Unit>& b;
  std::vector<edit>& out;
};

void rec(const aligner& s, int64_t a0, int64_t a1, int64_t b0, int64_t b1,
         int depth);

// The stretch between the trimmed prefix and suffix. Recursion happens only
// through the patience split, so the stack holds at most depthLimit + 1
// frames whatever the input size.
void middle(const aligner& s, int64_t a0, int64_t sA, int64_t b0, int64_t sB,
            int depth) {
  if (a0 == sA && b0 == sB) {
    return;
  }
  if (a0 == sA) {
    s.out.push_back({'a', a0, a0, b0, sB});
    return;
  }
  if (b0 == sB) {
    s.out.push_back({'d', a0, sA, b0, b0});
    return;
  }
  if (sA - a0 <= tableLimit && sB - b0 <= tableLimit) {
    std::vector<edit> t = lcsEdits(s.a, s.b, a0, sA, b0, sB);
    s.out.insert(s.out.end(), t.begin(), t.end());
    return;
  }
  std::vector<anchor> anchors;
  if (depth < depthLimit) {
    anchors = patienceAnchors(s.a, s.b, a0, sA, b0, sB);
  }
  if (anchors.empty()) {
    s.out.push_back({'c', a0, sA, b0, sB});
    return;
  }
  int64_t pa = a0;
  int64_t pb = b0;
  for (const anchor& an : anchors) {
    rec(s, pa, an.ai, pb, an.bi, depth + 1);
    s.out.push_back({'e', an.ai, an.ai + 1, an.bi, an.bi + 1});
    pa = an.ai + 1;
    pb = an.bi + 1;
  }
  rec(s, pa, sA, pb, sB, depth + 1);
}

void rec(const aligner& s, int64_t a0, int64_t a1, int64_t b0, int64_t b1,
         int depth) {
  while (a0 < a1 && b0 < b1 && s.a[a0].key == s.b[b0].key) {
    s.out.push_back({'e', a0, a0 + 1, b0, b0 + 1});
    ++a0;
    ++b0;
  }
  int64_t sA = a1;
  int64_t sB = b1;
  while (a0 < sA && b0 < sB && s.a[sA - 1].key == s.b[sB - 1].key) {
    --sA;
    --sB;
  }
  middle(s, a0, sA, b0, sB, depth);
  for (int64_t x = sA, y = sB; x < a1; ++x, ++y) {
    s.out.push_back({'e', x, x + 1, y, y + 1});
  }
}

// Occurrences of one key, counted up to 2 since only "exactly once"
// matters, and its last position in b (its only one when countB is 1). A
// slot that has counted nothing is free.
struct keySlot {
  uint64_t key = 0;
  uint64_t posB : 60 = 0;
  uint64_t countA : 2 = 0;
  uint64_t countB : 2 = 0;
};

// Open addressing with linear probing, kept at most half full. On two
// million units it took half the time of a node-based map, in about half
// the memory.
struct keyTable {
  std::vector<keySlot> slots{};
  int shift = 64;  // a key's home slot is the top bits of its product
  int64_t used = 0;
};

bool isFree(const keySlot& s) { return s.countA == 0 && s.countB == 0; }

size_t home(const keyTable& t, uint64_t key) {
  return (key * 0x9E3779B97F4A7C15ULL) >> t.shift;
}

// The passes over a range touch slots at random; asking for the slot of a
// unit a few places ahead hides most of the cache misses. (The builtin stays
// in the loops: a helper holding only it is dropped as free of effects.)
constexpr int64_t lookAhead = 16;

// The slot that holds `key`, or the free slot where it belongs.
keySlot& probe(keyTable& t, uint64_t key) {
  const size_t mask = t.slots.size() - 1;
  for (size_t i = home(t, key);; i = (i + 1) & mask) {
    if (isFree(t.slots[i]) || t.slots[i].key == key) {
      return t.slots[i];
    }
  }
}

// Resizes to hold `n` keys at most half full, keeping what it holds.
void reserveKeys(keyTable& t, int64_t n) {
  int bits = 1;
  while ((int64_t{1} << bits) < 2 * n) {
    ++bits;
  }
  std::vector<keySlot> old =
      std::exchange(t.slots, std::vector<keySlot>(size_t{1} << bits));
  t.shift = 64 - bits;
  for (const keySlot& s : old) {
    if (!isFree(s)) {
      probe(t, s.key) = s;
    }
  }
}

void countKey(keyTable& t, uint64_t key, bool inB, int64_t pos) {
  if (2 * (t.used + 1) > std::ssize(t.slots)) {
    reserveKeys(t, 2 * (t.used + 1));
  }
  keySlot& s = probe(t, key);
  if (isFree(s)) {
    s.key = key;
    ++t.used;
  }
  if (inB) {
    s.countB = std::min<uint64_t>(s.countB + 1, 2);
    s.posB = static_cast<uint64_t>(pos);
  } else {
    s.countA = std::min<uint64_t>(s.countA + 1, 2);
  }
}

void countRange(keyTable& t, const std::vector<Unit>& u, int64_t i0, int64_t i1,
                bool inB) {
  for (int64_t i = i0; i < i1; ++i) {
    if (i + lookAhead < i1) {
      __builtin_prefetch(&t.slots[home(t, u[i + lookAhead].key)]);
    }
    countKey(t, u[i].key, inB, i);
  }
}

}  // namespace

char opKind(int64_t ac, int64_t bc) {
  if (ac > 0 && bc > 0) {
    return 'c';
  }
  return ac > 0 ? 'd' : 'a';
}

std::vector<edit> diffUnits(const std::vector<Unit>& a,
                            const std::vector<Unit>& b) {
  std::vector<edit> out;
  // Every unit sits in at most one edit, and in the usual case of few
  // changes nearly every unit has an 'e' of its own.
  out.reserve(std::max(a.size(), b.size()));
  rec(aligner{a, b, out}, 0, std::ssize(a), 0, std::ssize(b), 0);
  return out;
}

std::vector<edit> lcsEdits(const std::vector<Unit>& a,
                           const std::vector<Unit>& b, int64_t a0, int64_t a1,
                           int64_t b0, int64_t b1) {
  const int64_t n = a1 - a0;
  const int64_t m = b1 - b0;
  const int64_t w = m + 1;
  const std::vector<int32_t> dp = lcsTable(n, m, [&](int64_t i, int64_t j) {
    return a[a0 + i].key == b[b0 + j].key;
  });
  std::vector<edit> out;
  int64_t i = 0;
  int64_t j = 0;
  while (i < n && j < m) {
    if (a[a0 + i].key == b[b0 + j].key) {
      out.push_back({'e', a0 + i, a0 + i + 1, b0 + j, b0 + j + 1});
      ++i;
      ++j;
    } else if (dp[(i + 1) * w + j] >= dp[i * w + j + 1]) {
      out.push_back({'d', a0 + i, a0 + i + 1, b0 + j, b0 + j});
      ++i;
    } else {
      out.push_back({'a', a0 + i, a0 + i, b0 + j, b0 + j + 1});
      ++j;
    }
  }
  for (; i < n; ++i) {
    out.push_back({'d', a0 + i, a0 + i + 1, b1, b1});
  }
  for (; j < m; ++j) {
    out.push_back({'a', a1, a1, b0 + j, b0 + j + 1});
  }
  return out;
}

std::vector<anchor> patienceAnchors(const std::vector<Unit>& a,
                                    const std::vector<Unit>& b, int64_t a0,
                                    int64_t a1, int64_t b0, int64_t b1) {
  keyTable counts;
  reserveKeys(counts, std::max(a1 - a0, b1 - b0));
  countRange(counts, b, b0, b1, true);
  countRange(counts, a, a0, a1, false);
  std::vector<anchor> cand;
  for (int64_t i = a0; i < a1; ++i) {
    if (i + lookAhead < a1) {
      __builtin_prefetch(&counts.slots[home(counts, a[i + lookAhead].key)]);
    }
    const keySlot& c = probe(counts, a[i].key);
    if (c.countA == 1 && c.countB == 1) {
      cand.push_back({i, static_cast<int64_t>(c.posB)});
    }
  }
  if (cand.empty()) {
    return {};
  }
  // tails[p]: the candidate with the smallest bi that ends an increasing
  // chain of length p + 1 so far.
  std::vector<int64_t> tails;
  std::vector<int64_t> prev(cand.size(), -1);
  for (int64_t c = 0; c < std::ssize(cand); ++c) {
    int64_t lo = 0;
    int64_t hi = std::ssize(tails);
    // Two versions of a file keep most unique units in order, so c usually
    // extends the longest chain; the search below would end there too.
    if (hi > 0 && cand[tails[hi - 1]].bi < cand[c].bi) {
      lo = hi;
    }
    while (lo < hi) {
      const int64_t mid = (lo + hi) / 2;
      if (cand[tails[mid]].bi < cand[c].bi) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    if (lo > 0) {
      prev[c] = tails[lo - 1];
    }
    if (lo == std::ssize(tails)) {
      tails.push_back(c);
    } else {
      tails[lo] = c;
    }
  }
  std::vector<anchor> out;
  out.reserve(tails.size());
  for (int64_t c = tails.back(); c != -1; c = prev[c]) {
    out.push_back(cand[c]);
  }
  std::reverse(out.begin(), out.end());
  return out;
}

lineSpan lineRange(const File& f, int64_t i1, int64_t i2) {
  if (i2 > i1) {
    const int64_t first = f.Units[i1].StartLine;
    const int64_t last = std::max(f.Units[i2 - 1].EndLine, first);
    return {first, last - first + 1};
  }
  const bool hasPrev = i1 > 0 && i1 - 1 < std::ssize(f.Units);
  return {(hasPrev ? f.Units[i1 - 1].EndLine : 0) + 1, 0};
}

namespace {

bool shareLine(int64_t p1, int64_t pc, int64_t q1, int64_t qc) {
  return pc > 0 && qc > 0 && q1 < p1 + pc && p1 < q1 + qc;
}

// The smallest span holding both; an empty span is its position.
void unite(int64_t& p1, int64_t& pc, int64_t q1, int64_t qc) {
  const int64_t first = std::min(p1, q1);
  const int64_t end = std::max(p1 + pc, q1 + qc);
  p1 = first;
  pc = end - first;
}

}  // namespace

std::vector<Op> mergeShared(const std::vector<Op>& ops) {
  std::vector<Op> out;
  out.reserve(ops.size());
  for (const Op& q : ops) {
    if (!out.empty()) {
      Op& p = out.back();
      if (shareLine(p.A1, p.AC, q.A1, q.AC) ||
          shareLine(p.B1, p.BC, q.B1, q.BC)) {
        unite(p.A1, p.AC, q.A1, q.AC);
        unite(p.B1, p.BC, q.B1, q.BC);
        p.Kind = opKind(p.AC, p.BC);
        continue;
      }
    }
    out.push_back(q);
  }
  return out;
}

std::vector<Op> diffFiles(const File& a, const File& b) {
  const std::vector<edit> edits = diffUnits(a.Units, b.Units);
  std::vector<Op> ops;
  for (int64_t k = 0; k < std::ssize(edits);) {
    if (edits[k].kind == 'e') {
      ++k;
      continue;
    }
    edit run = edits[k++];
    for (; k < std::ssize(edits) && edits[k].kind != 'e'; ++k) {
      run.a2 = std::max(run.a2, edits[k].a2);
      run.b2 = std::max(run.b2, edits[k].b2);
    }
    const int64_t pairs = run.a2 - run.a1;
    if (pairs >= 1 && pairs <= refineLimit && run.b2 - run.b1 == pairs) {
      if (std::optional<std::vector<Op>> r =
              refineRun(a, b, run.a1, run.a2, run.b1, run.b2)) {
        ops.insert(ops.end(), r->begin(), r->end());
        continue;
      }
    }
    const lineSpan sa = lineRange(a, run.a1, run.a2);
    const lineSpan sb = lineRange(b, run.b1, run.b2);
    ops.push_back(
        {opKind(sa.count, sb.count), sa.first, sa.count, sb.first, sb.count});
  }
  return mergeShared(ops);
}

}  // namespace skein
