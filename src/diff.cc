#include "diff.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "shares.h"

namespace skein {
namespace {

// Middles with at most this many units a side are aligned exactly.
constexpr int64_t tableLimit = 400;
// Nested patience splits; a larger middle below this many stays one Change.
constexpr int depthLimit = 64;

// A pair of units whose key occurs exactly once in each range being split.
struct Anchor {
  int64_t ai = 0;
  int64_t bi = 0;
};

// The two sequences and the one script that every level of rec appends to.
struct Aligner {
  std::span<const Unit> a;
  std::span<const Unit> b;
  std::vector<Edit>& out;
};

// Equal pairs extend the Equal step before them when they continue it, so
// the script holds a step per change, not per unit.
void appendEqual(std::vector<Edit>& out, int64_t a1, int64_t b1, int64_t n) {
  if (n <= 0) {
    return;
  }
  if (!out.empty() && out.back().kind == EditKind::Equal &&
      out.back().a2 == a1 && out.back().b2 == b1) {
    out.back().a2 += n;
    out.back().b2 += n;
    return;
  }
  out.push_back({EditKind::Equal, a1, a1 + n, b1, b1 + n});
}

// Table alignment of [a0, a1) against [b0, b1); ties go to the delete.
void lcsEdits(const Aligner& s, int64_t a0, int64_t a1, int64_t b0,
              int64_t b1) {
  const int64_t n = a1 - a0;
  const int64_t m = b1 - b0;
  const auto same = [&](int64_t i, int64_t j) {
    return s.a[a0 + i].key == s.b[b0 + j].key;
  };
  const std::vector<int32_t> dp = lcsTable(n, m, same);
  lcsWalk(
      n, m, dp, same,
      [&](int64_t i, int64_t j) { appendEqual(s.out, a0 + i, b0 + j, 1); },
      [&](int64_t i, int64_t j) {
        s.out.push_back({EditKind::Delete, a0 + i, a0 + i + 1, b0 + j, b0 + j});
      },
      [&](int64_t i, int64_t j) {
        s.out.push_back({EditKind::Add, a0 + i, a0 + i, b0 + j, b0 + j + 1});
      });
}

// Occurrences of one key, counted up to 2 since only "exactly once"
// matters, and its last position in b (its only one when countB is 1). A
// slot that has counted nothing is free.
struct KeySlot {
  uint64_t key = 0;
  uint64_t posB : 60 = 0;
  uint64_t countA : 2 = 0;
  uint64_t countB : 2 = 0;
};

// Open addressing with linear probing, kept at most three quarters full:
// half the time and memory of a node-based map on large ranges, and a table
// of a million keys that stays a power of two needs no more than twice
// their room.
struct KeyTable {
  std::vector<KeySlot> slots{};
  int shift = 64;  // a key's home slot is the top bits of its product
  int skip = 0;    // ... after these, which chose its table among shares
  int64_t used = 0;
};

bool isFree(const KeySlot& s) { return s.countA == 0 && s.countB == 0; }

uint64_t mixKey(uint64_t key) { return key * 0x9E3779B97F4A7C15ULL; }

size_t home(const KeyTable& t, uint64_t key) {
  return (mixKey(key) << t.skip) >> t.shift;
}

// The passes over a range touch slots at random; asking for the slot of a
// unit a few places ahead hides most of the cache misses. (The builtin stays
// in the loops: a helper holding only it is dropped as free of effects.)
constexpr int64_t lookAhead = 16;

// The slot that holds `key`, or the free slot where it belongs.
template <typename Table>
auto& probe(Table& t, uint64_t key) {
  const size_t mask = t.slots.size() - 1;
  for (size_t i = home(t, key);; i = (i + 1) & mask) {
    if (isFree(t.slots[i]) || t.slots[i].key == key) {
      return t.slots[i];
    }
  }
}

// Whether a table of `slots` slots holding `n` keys is too full.
bool overFull(int64_t n, int64_t slots) { return 4 * n > 3 * slots; }

// Resizes to hold `n` keys at most three quarters full, keeping what it
// holds.
void reserveKeys(KeyTable& t, int64_t n) {
  int bits = 1;
  while (overFull(n, int64_t{1} << bits)) {
    ++bits;
  }
  std::vector<KeySlot> old =
      std::exchange(t.slots, filledLarge(size_t{1} << bits, KeySlot{}));
  t.shift = 64 - bits;
  for (const KeySlot& s : old) {
    if (!isFree(s)) {
      probe(t, s.key) = s;
    }
  }
}

[[gnu::always_inline]] inline void countKey(KeyTable& t, uint64_t key, bool inB,
                                            int64_t pos) {
  if (overFull(t.used + 1, std::ssize(t.slots))) {
    reserveKeys(t, 2 * (t.used + 1));
  }
  KeySlot& s = probe(t, key);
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

void countRange(KeyTable& t, std::span<const Unit> u, int64_t i0, int64_t i1,
                bool inB) {
  for (int64_t i = i0; i < i1; ++i) {
    if (i + lookAhead < i1) {
      __builtin_prefetch(&t.slots[home(t, u[i + lookAhead].key)]);
    }
    countKey(t, u[i].key, inB, i);
  }
}

// A range whose longer side holds at least this many units counts its keys
// in shares of the key space, on every core: below it, starting the
// threads costs more than the counting.
constexpr int64_t sharedCountMin = int64_t{1} << 16;

// The share of the key space that `key` falls in, of `shares`: from the top
// 32 bits of its product, which the tables of shares then skip.
size_t shareOf(uint64_t key, size_t shares) {
  return static_cast<size_t>(((mixKey(key) >> 32) * shares) >> 32);
}

// Units are sorted into the shares of the key space in stretches of this
// many: small enough that a stretch stays in a core's cache while it is
// read twice.
constexpr int64_t unitsPerSort = int64_t{1} << 14;

// The keys of one stretch of units sorted by share, in order within each:
// those of share p are keys[first[p], first[p + 1]), with their offsets
// from the stretch's first unit in `at` (kept only where the positions
// count, in b).
struct SortedStretch {
  int64_t from = 0;
  std::vector<uint32_t> first{};
  std::vector<uint64_t> keys{};
  std::vector<uint32_t> at{};
};

SortedStretch sortStretch(std::span<const Unit> u, int64_t i0, int64_t i1,
                          size_t shares, bool withAt) {
  SortedStretch out{.from = i0};
  out.first.assign(shares + 1, 0);
  for (int64_t i = i0; i < i1; ++i) ++out.first[shareOf(u[i].key, shares) + 1];
  for (size_t p = 0; p < shares; ++p) out.first[p + 1] += out.first[p];
  std::vector<uint32_t> next(out.first.begin(), out.first.end() - 1);
  out.keys.resize(static_cast<size_t>(i1 - i0));
  if (withAt) out.at.resize(static_cast<size_t>(i1 - i0));
  for (int64_t i = i0; i < i1; ++i) {
    const uint32_t k = next[shareOf(u[i].key, shares)]++;
    out.keys[k] = u[i].key;
    if (withAt) out.at[k] = static_cast<uint32_t>(i - i0);
  }
  return out;
}

// The stretches of [i0, i1) of u, each sorted into shares, on every core.
std::vector<SortedStretch> sortIntoShares(std::span<const Unit> u, int64_t i0,
                                          int64_t i1, size_t shares,
                                          bool withAt) {
  std::vector<SortedStretch> out(
      static_cast<size_t>((i1 - i0 + unitsPerSort - 1) / unitsPerSort));
  forEachShare(out.size(), [&](size_t g) {
    const int64_t from = i0 + static_cast<int64_t>(g) * unitsPerSort;
    out[g] =
        sortStretch(u, from, std::min(i1, from + unitsPerSort), shares, withAt);
  });
  return out;
}

// countRange for the keys of share p alone, read from the sorted stretches
// in order.
void countShare(KeyTable& t, const std::vector<SortedStretch>& sorted, size_t p,
                bool inB) {
  for (const SortedStretch& st : sorted) {
    const uint32_t hi = st.first[p + 1];
    for (uint32_t k = st.first[p]; k < hi; ++k) {
      if (k + lookAhead < hi) {
        __builtin_prefetch(&t.slots[home(t, st.keys[k + lookAhead])]);
      }
      countKey(t, st.keys[k], inB, inB ? st.from + st.at[k] : 0);
    }
  }
}

// Appends to `cand` the pairs of [i0, i1) of a whose key the tables count
// once on each side, in order; `find` gives the table and slot of a key.
template <typename Find>
void gatherPairs(int64_t i0, int64_t i1, Find&& find,
                 std::vector<Anchor>& cand) {
  for (int64_t i = i0; i < i1; ++i) {
    const KeySlot& c = find(i);
    if (c.countA == 1 && c.countB == 1) {
      cand.push_back({i, static_cast<int64_t>(c.posB)});
    }
  }
}

// Where a key of a's sorted stretches had its count: the position in b of
// a key found once on each side, or noPair.
constexpr uint64_t noPair = ~uint64_t{0};

// Writes over each key of share p in a's sorted stretches where it stands
// in b when table t counts it once on each side, else noPair.
void markPairs(const KeyTable& t, std::vector<SortedStretch>& sortedA,
               size_t p) {
  for (SortedStretch& st : sortedA) {
    const uint32_t hi = st.first[p + 1];
    for (uint32_t k = st.first[p]; k < hi; ++k) {
      if (k + lookAhead < hi) {
        __builtin_prefetch(&t.slots[home(t, st.keys[k + lookAhead])]);
      }
      const KeySlot& c = probe(t, st.keys[k]);
      st.keys[k] = c.countA == 1 && c.countB == 1 ? c.posB : noPair;
    }
  }
}

// The pairs that markPairs left in one stretch of a, in the order of a: the
// units are sorted once more, to find the place each one took.
void unsortPairs(std::span<const Unit> a, const SortedStretch& st,
                 size_t shares, std::vector<Anchor>& cand) {
  std::vector<uint32_t> next(st.first.begin(), st.first.end() - 1);
  const int64_t to = st.from + std::ssize(st.keys);
  for (int64_t i = st.from; i < to; ++i) {
    const uint64_t posB = st.keys[next[shareOf(a[i].key, shares)]++];
    if (posB != noPair) cand.push_back({i, static_cast<int64_t>(posB)});
  }
}

// uniquePairs on every core: the units of both ranges are sorted into
// shares of the key space in stretches, then each thread counts the keys of
// one share, reading the stretches in order, in a table of its own, so every
// slot ends as one table would leave it (its counts and the last position
// in b), whatever the order the shares ran in. The same thread then marks
// its share's keys of a with what the table says, and frees the table; the
// pairs are read off the marks a stretch at a time, each in order, and
// returned a list per stretch. Each table is read by one core alone, small
// enough to be near it, where looking the pairs up in the order of a would
// hit every table at random.
std::vector<std::vector<Anchor>> sharedUniquePairs(const Aligner& s, int64_t a0,
                                                   int64_t a1, int64_t b0,
                                                   int64_t b1) {
  const size_t shares = shareThreads();
  const int64_t perShare =
      std::max(a1 - a0, b1 - b0) / static_cast<int64_t>(shares) + 1;
  std::vector<SortedStretch> sortedA =
      sortIntoShares(s.a, a0, a1, shares, false);
  {
    const std::vector<SortedStretch> sortedB =
        sortIntoShares(s.b, b0, b1, shares, true);
    forEachShare(shares, [&](size_t p) {
      KeyTable t{.skip = 32};
      // Keys fall into shares evenly; a share that holds more grows.
      reserveKeys(t, perShare + perShare / 16);
      countShare(t, sortedB, p, true);
      countShare(t, sortedA, p, false);
      markPairs(t, sortedA, p);
    });
  }
  std::vector<std::vector<Anchor>> parts(sortedA.size());
  forEachShare(sortedA.size(), [&](size_t g) {
    unsortPairs(s.a, sortedA[g], shares, parts[g]);
    sortedA[g] = SortedStretch{};
  });
  return parts;
}

// The pairs of units whose key occurs exactly once in each range, in the
// order of a, in one list or several to be read one after the other. The
// key tables go with the return, before the chain is sought: on a netlist
// both are as large as the file's units.
std::vector<std::vector<Anchor>> uniquePairs(const Aligner& s, int64_t a0,
                                             int64_t a1, int64_t b0,
                                             int64_t b1) {
  if (std::max(a1 - a0, b1 - b0) >= sharedCountMin && shareThreads() > 1) {
    return sharedUniquePairs(s, a0, a1, b0, b1);
  }
  KeyTable counts;
  reserveKeys(counts, std::max(a1 - a0, b1 - b0));
  countRange(counts, s.b, b0, b1, true);
  countRange(counts, s.a, a0, a1, false);
  std::vector<Anchor> cand;
  // No more pairs than units on the shorter side; pages of the room that
  // stays unused are never touched.
  reserveLarge(cand, static_cast<size_t>(std::min(a1 - a0, b1 - b0)));
  const auto find = [&](int64_t i) -> const KeySlot& {
    if (i + lookAhead < a1) {
      __builtin_prefetch(&counts.slots[home(counts, s.a[i + lookAhead].key)]);
    }
    return probe(std::as_const(counts), s.a[i].key);
  };
  gatherPairs(a0, a1, find, cand);
  std::vector<std::vector<Anchor>> parts;
  parts.push_back(std::move(cand));
  return parts;
}

// The longest increasing chain of unique-on-both-sides key pairs, ascending
// in ai and bi; empty when there is none.
std::vector<Anchor> patienceAnchors(const Aligner& s, int64_t a0, int64_t a1,
                                    int64_t b0, int64_t b1) {
  std::vector<std::vector<Anchor>> parts = uniquePairs(s, a0, a1, b0, b1);
  size_t n = 0;
  for (const std::vector<Anchor>& part : parts) n += part.size();
  if (n == 0) {
    return {};
  }
  // tails[p]: the candidate with the smallest bi that ends an increasing
  // chain of length p + 1 so far, as its number c counted over all lists
  // (in `ai`) and its bi. The chain is written over it at the end: fresh
  // pages cost more than the writing, so no room is asked for twice.
  std::vector<Anchor> tails;
  reserveLarge(tails, n);
  // prev[c]: the candidate before c in the chain c ends, or -1. Written
  // before it is read, so never filled first.
  const std::unique_ptr<int64_t[]> prev(new int64_t[n]);
  if (parts.size() > 1) {
    // A shared count's chain is sought on one core: its room is mapped on
    // every core first.
    prefaultLarge(tails.data(), n * sizeof(Anchor));
    prefaultLarge(prev.get(), n * sizeof(int64_t));
  }
  tails.resize(n);
  // The loop below runs once per candidate, millions of times on a
  // netlist: the chain's length is kept in a local, not in the vector.
  Anchor* const tail = tails.data();
  int64_t len = 0;
  int64_t c = 0;
  for (const std::vector<Anchor>& part : parts) {
    for (const Anchor& an : part) {
      int64_t lo = 0;
      int64_t hi = len;
      // Two versions of a file keep most unique units in order, so c
      // usually extends the longest chain; the search below would end there
      // too.
      if (hi > 0 && tail[hi - 1].bi < an.bi) {
        lo = hi;
      }
      while (lo < hi) {
        const int64_t mid = (lo + hi) / 2;
        if (tail[mid].bi < an.bi) {
          lo = mid + 1;
        } else {
          hi = mid;
        }
      }
      prev[c] = lo > 0 ? tail[lo - 1].ai : -1;
      tail[lo] = {c, an.bi};
      len = std::max(len, lo + 1);
      ++c;
    }
  }
  tails.resize(static_cast<size_t>(len));
  // The chain, written over `tails` from its end once its last link is
  // read: the links come in falling order of c, so the lists are read from
  // the last one back, each freed once passed.
  size_t q = parts.size() - 1;
  int64_t start = static_cast<int64_t>(n - parts[q].size());
  int64_t k = std::ssize(tails);
  for (c = tails.back().ai; c != -1; c = prev[c]) {
    while (c < start) {
      std::vector<Anchor>().swap(parts[q]);
      --q;
      start -= std::ssize(parts[q]);
    }
    tails[--k] = parts[q][c - start];
  }
  return tails;
}

void rec(const Aligner& s, int64_t a0, int64_t a1, int64_t b0, int64_t b1,
         int depth);

// The stretch between the trimmed prefix and suffix. Recursion happens only
// through the patience split, so the stack holds at most depthLimit + 1
// frames whatever the input size.
void middle(const Aligner& s, int64_t a0, int64_t sA, int64_t b0, int64_t sB,
            int depth) {
  if (a0 == sA && b0 == sB) {
    return;
  }
  if (a0 == sA) {
    s.out.push_back({EditKind::Add, a0, a0, b0, sB});
    return;
  }
  if (b0 == sB) {
    s.out.push_back({EditKind::Delete, a0, sA, b0, b0});
    return;
  }
  if (sA - a0 == 1 && sB - b0 == 1) {
    // One unit each, whose keys differ (the trimming stopped there): what
    // the table would give, without one. Netlists edited all over are
    // mostly such middles.
    s.out.push_back({EditKind::Delete, a0, a0 + 1, b0, b0});
    s.out.push_back({EditKind::Add, a0 + 1, a0 + 1, b0, b0 + 1});
    return;
  }
  if (sA - a0 <= tableLimit && sB - b0 <= tableLimit) {
    lcsEdits(s, a0, sA, b0, sB);
    return;
  }
  std::vector<Anchor> anchors;
  if (depth < depthLimit) {
    anchors = patienceAnchors(s, a0, sA, b0, sB);
  }
  if (anchors.empty()) {
    s.out.push_back({EditKind::Change, a0, sA, b0, sB});
    return;
  }
  int64_t pa = a0;
  int64_t pb = b0;
  for (size_t k = 0; k < anchors.size();) {
    const Anchor& an = anchors[k];
    if (an.ai > pa || an.bi > pb) rec(s, pa, an.ai, pb, an.bi, depth + 1);
    // Most anchors of a netlist follow the one before with nothing between:
    // they join one Equal step at once.
    size_t e = k + 1;
    while (e < anchors.size() && anchors[e].ai == anchors[e - 1].ai + 1 &&
           anchors[e].bi == anchors[e - 1].bi + 1) {
      ++e;
    }
    const auto n = static_cast<int64_t>(e - k);
    appendEqual(s.out, an.ai, an.bi, n);
    pa = an.ai + n;
    pb = an.bi + n;
    k = e;
  }
  rec(s, pa, sA, pb, sB, depth + 1);
}

void rec(const Aligner& s, int64_t a0, int64_t a1, int64_t b0, int64_t b1,
         int depth) {
  const int64_t start = a0;
  while (a0 < a1 && b0 < b1 && s.a[a0].key == s.b[b0].key) {
    ++a0;
    ++b0;
  }
  appendEqual(s.out, start, b0 - (a0 - start), a0 - start);
  int64_t sA = a1;
  int64_t sB = b1;
  while (a0 < sA && b0 < sB && s.a[sA - 1].key == s.b[sB - 1].key) {
    --sA;
    --sB;
  }
  middle(s, a0, sA, b0, sB, depth);
  appendEqual(s.out, sA, sB, a1 - sA);
}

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

std::vector<Edit> alignUnits(std::span<const Unit> a, std::span<const Unit> b) {
  std::vector<Edit> out;
  rec(Aligner{a, b, out}, 0, std::ssize(a), 0, std::ssize(b), 0);
  return out;
}

std::vector<Edit> confirmEqual(const std::vector<Edit>& script,
                               const SamePair& same, const SameRun& sameRun) {
  std::vector<Edit> out;
  out.reserve(script.size());
  for (const Edit& e : script) {
    if (e.kind != EditKind::Equal) {
      out.push_back(e);
      continue;
    }
    const int64_t n = e.a2 - e.a1;
    int64_t kept = 0;  // pairs before this one are in `out`
    for (int64_t k = 0; k < n; ++k) {
      if (sameRun && k % confirmRunPairs == 0) {
        const int64_t len = std::min(confirmRunPairs, n - k);
        if (sameRun(e.a1 + k, e.b1 + k, len)) {
          k += len - 1;
          continue;
        }
      }
      if (same(e.a1 + k, e.b1 + k)) {
        continue;
      }
      appendEqual(out, e.a1 + kept, e.b1 + kept, k - kept);
      out.push_back(
          {EditKind::Delete, e.a1 + k, e.a1 + k + 1, e.b1 + k, e.b1 + k});
      out.push_back(
          {EditKind::Add, e.a1 + k + 1, e.a1 + k + 1, e.b1 + k, e.b1 + k + 1});
      kept = k + 1;
    }
    appendEqual(out, e.a1 + kept, e.b1 + kept, n - kept);
  }
  return out;
}

void appendStep(std::vector<Edit>& out, const Edit& e) {
  if (e.kind == EditKind::Equal) {
    appendEqual(out, e.a1, e.b1, e.a2 - e.a1);
  } else {
    out.push_back(e);
  }
}

std::vector<Edit> changedRuns(const std::vector<Edit>& script) {
  std::vector<Edit> runs;
  for (int64_t k = 0; k < std::ssize(script);) {
    if (script[k].kind == EditKind::Equal) {
      ++k;
      continue;
    }
    Edit run = script[k++];
    for (; k < std::ssize(script) && script[k].kind != EditKind::Equal; ++k) {
      run.a2 = std::max(run.a2, script[k].a2);
      run.b2 = std::max(run.b2, script[k].b2);
      run.kind = EditKind::Change;
    }
    runs.push_back(run);
  }
  return runs;
}

LineSpan lineRange(std::span<const Unit> u, int64_t i1, int64_t i2) {
  if (i2 > i1) {
    const int64_t first = u[i1].startLine;
    const int64_t last = std::max<int64_t>(u[i2 - 1].endLine, first);
    return {first, last - first + 1};
  }
  const bool hasPrev = i1 > 0 && i1 - 1 < std::ssize(u);
  return {(hasPrev ? int64_t{u[i1 - 1].endLine} : 0) + 1, 0};
}

namespace {

// The bytes of f from `from` up to `to`, or to the end of the line holding
// `from` when `to` is negative.
std::string_view span(const File& f, int64_t from, int64_t to) {
  if (to < 0) to = f.lineEnds[lineAt(f, from) - 1];
  return std::string_view(f.src).substr(static_cast<size_t>(from),
                                        static_cast<size_t>(to - from));
}

}  // namespace

std::vector<Op> widenOverShared(std::vector<Op> ops, const File& fa,
                                std::span<const Unit> a, const File& fb,
                                std::span<const Unit> b) {
  // Each op is widened on its own: it reads the unit ranges of the ops
  // around it, which widening leaves as they are, so the ops are shared
  // out over the cores when there are many.
  const auto widen = [&](size_t k) {
    Op& op = ops[k];
    // The units before these belong to earlier runs.
    const int64_t floorA = k == 0 ? 0 : ops[k - 1].unitsA.end;
    const int64_t floorB = k == 0 ? 0 : ops[k - 1].unitsB.end;
    int64_t endA = op.a1 + op.ac;  // one past the last line, or the position
    int64_t endB = op.b1 + op.bc;
    // The next run's units are not equal pairs: the walk stops there.
    size_t n = k + 1;
    while (n < ops.size() && ops[n].unitsA.first == op.unitsA.first &&
           ops[n].unitsB.first == op.unitsB.first) {
      ++n;
    }
    const int64_t nextA = n < ops.size() ? ops[n].unitsA.first : std::ssize(a);
    const int64_t nextB = n < ops.size() ? ops[n].unitsB.first : std::ssize(b);
    // Taking in a pair on one end may reach a line that another pair on
    // the other end shares, so the two walks repeat until nothing grows.
    for (std::array<int64_t, 4> before{};
         before != std::array<int64_t, 4>{op.a1, endA, op.b1, endB};) {
      before = {op.a1, endA, op.b1, endB};
      // Backwards: the equal pairs before the run, while one of them ends on
      // or after the change's first line (or its place, for an empty side).
      // Where both end right on the first line of non-empty sides, the line
      // from the second file brings the pair's tail with it, which is right
      // when the two lines hold the same bytes up to where the run starts.
      for (int64_t i = op.unitsA.first - 1, j = op.unitsB.first - 1;
           i >= floorA && j >= floorB; --i, --j) {
        const bool onA = a[i].endLine >= op.a1;
        const bool onB = b[j].endLine >= op.b1;
        if (!onA && !onB) break;
        if (endA > op.a1 && endB > op.b1 && a[i].endLine == op.a1 &&
            b[j].endLine == op.b1 && i + 1 < std::ssize(a) &&
            j + 1 < std::ssize(b) &&
            span(fa, lineStart(fa, op.a1), a[i + 1].off) ==
                span(fb, lineStart(fb, op.b1), b[j + 1].off)) {
          break;
        }
        op.a1 = std::min<int64_t>(op.a1, a[i].startLine);
        op.b1 = std::min<int64_t>(op.b1, b[j].startLine);
        endA = std::max<int64_t>(endA, int64_t{a[i].endLine} + 1);
        endB = std::max<int64_t>(endB, int64_t{b[j].endLine} + 1);
      }
      // Forwards: likewise while one of them starts before the change's end
      // (or its place); where both start right on the last line of non-empty
      // sides, the head of the pair on that line must be the same bytes.
      for (int64_t i = op.unitsA.end, j = op.unitsB.end; i < nextA && j < nextB;
           ++i, ++j) {
        const bool onA = a[i].startLine < endA;
        const bool onB = b[j].startLine < endB;
        if (!onA && !onB) break;
        if (endA > op.a1 && endB > op.b1 && a[i].startLine == endA - 1 &&
            b[j].startLine == endB - 1 &&
            span(fa, a[i].off, -1) == span(fb, b[j].off, -1)) {
          break;
        }
        op.a1 = std::min<int64_t>(op.a1, a[i].startLine);
        op.b1 = std::min<int64_t>(op.b1, b[j].startLine);
        endA = std::max<int64_t>(endA, int64_t{a[i].endLine} + 1);
        endB = std::max<int64_t>(endB, int64_t{b[j].endLine} + 1);
      }
    }
    op.ac = endA - op.a1;
    op.bc = endB - op.b1;
    op.kind = opKind(op.ac, op.bc);
  };
  constexpr size_t opsPerShare = 4096;
  forEachRange(ops.size(), opsPerShare, [&](size_t first, size_t end) {
    for (size_t k = first; k < end; ++k) widen(k);
  });
  return ops;
}

std::vector<Op> mergeShared(const std::vector<Op>& ops) {
  std::vector<Op> out;
  out.reserve(ops.size());
  for (const Op& q : ops) {
    out.push_back(q);
    // A change that would start before the previous one ends, on either
    // side, is joined with it too: refining a pair of statements may
    // place an insertion ahead of a change on the line it shares with
    // the statement before, and a listing must not go backwards. A join
    // widens the change backwards, possibly onto a line of the change
    // before it, so each join is checked against that one again.
    while (out.size() >= 2) {
      Op& p = out[out.size() - 2];
      const Op& r = out.back();
      if (!shareLine(p.a1, p.ac, r.a1, r.ac) &&
          !shareLine(p.b1, p.bc, r.b1, r.bc) && r.a1 >= p.a1 + p.ac &&
          r.b1 >= p.b1 + p.bc) {
        break;
      }
      unite(p.a1, p.ac, r.a1, r.ac);
      unite(p.b1, p.bc, r.b1, r.bc);
      p.unitsA = {std::min(p.unitsA.first, r.unitsA.first),
                  std::max(p.unitsA.end, r.unitsA.end)};
      p.unitsB = {std::min(p.unitsB.first, r.unitsB.first),
                  std::max(p.unitsB.end, r.unitsB.end)};
      p.kind = opKind(p.ac, p.bc);
      p.narrowed = p.narrowed || r.narrowed;
      out.pop_back();
    }
  }
  return out;
}

}  // namespace skein
