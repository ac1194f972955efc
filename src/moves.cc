#include "moves.h"

#include <algorithm>
#include <bit>

namespace skein {
namespace {

// The units of one side that may take part in a move, ascending, each with
// the stretch of listed lines that holds all of its lines: changes whose
// removed (or added) lines follow on from each other without a line
// between are one stretch, as a pair refined statement by statement gives
// one change a statement.
struct Candidates {
  std::vector<int64_t> unit{};
  std::vector<int64_t> change{};
};

int64_t lastLine(const Unit& u) {
  return std::max<int64_t>(u.endLine, u.startLine);
}

// The units of the runs of `ops` on one side (`run` picks the side's run,
// `first` and `count` its lines) whose lines one change lists whole. The
// runs come in file order and may repeat (a run narrowed to several
// changes) or overlap (changes joined over a shared line), so each unit
// is looked at once; units and changes both ascend, so one walk over each
// serves.
Candidates candidates(const std::vector<Op>& ops, std::span<const Unit> u,
                      int64_t Op::*first, int64_t Op::*count,
                      UnitRange Op::*run) {
  Candidates out;
  std::vector<int64_t> stretch(ops.size());
  int64_t id = 0;
  int64_t end = -1;  // the line after the last change's lines
  for (size_t k = 0; k < ops.size(); ++k) {
    if (ops[k].*count == 0) continue;
    if (ops[k].*first != end) ++id;
    stretch[k] = id;
    end = ops[k].*first + ops[k].*count;
  }
  int64_t next = 0;   // the first unit not yet looked at
  size_t holder = 0;  // the first change that may hold the next unit
  for (const Op& op : ops) {
    const UnitRange r = op.*run;
    for (int64_t k = std::max(next, r.first); k < r.end; ++k) {
      const int64_t start = u[k].startLine;
      const int64_t last = lastLine(u[k]);
      while (holder < ops.size() &&
             ops[holder].*first + ops[holder].*count - 1 < start) {
        ++holder;
      }
      if (holder < ops.size() && ops[holder].*count > 0 &&
          ops[holder].*first <= start &&
          last < ops[holder].*first + ops[holder].*count) {
        out.unit.push_back(k);
        out.change.push_back(stretch[holder]);
      }
    }
    next = std::max(next, r.end);
  }
  return out;
}

// The first side's keys, each with how often it is found on each side,
// the second side's units of that key as a list in file order, and how far
// the pairing in file order has gone down that list. Open addressing:
// keys are hashes already, so their top bits pick a slot. Only the first
// side inserts, so a slot is taken exactly when its countA is not 0; the
// counts stop at 2, as only "once" matters.
struct Slot {
  uint64_t key = 0;
  int32_t countA = 0;
  int32_t countB = 0;
  int64_t headB = -1;  // the first second-side candidate of the key
  int64_t cursorB = -1;
};

struct KeyTable {
  std::vector<Slot> slots{};
  int shift = 0;
};

KeyTable keyTable(int64_t keys) {
  const auto size = std::bit_ceil(static_cast<uint64_t>(2 * keys + 2));
  return {.slots = std::vector<Slot>(size),
          .shift = 64 - std::countr_zero(size)};
}

// The index of the slot of `key`, taken for it when `insert` and it has
// none (then counted once on the first side); -1 when it has none and is
// not to be inserted.
int64_t slotOf(KeyTable& t, uint64_t key, bool insert) {
  const size_t mask = t.slots.size() - 1;
  size_t at =
      static_cast<size_t>((key * 0x9E3779B97F4A7C15ULL) >> t.shift) & mask;
  for (;; at = (at + 1) & mask) {
    Slot& s = t.slots[at];
    if (s.countA == 0) {
      if (!insert) return -1;
      s.key = key;
      s.countA = 1;
      return static_cast<int64_t>(at);
    }
    if (s.key == key) {
      if (insert) s.countA = 2;
      return static_cast<int64_t>(at);
    }
  }
}

// The pairing of the two sides' candidates, by candidate index.
struct Pairing {
  const Candidates& ca;
  const Candidates& cb;
  std::span<const Unit> a;
  std::span<const Unit> b;
  const SamePair& same;
  std::vector<int64_t> pairA{};  // -1: unpaired
  std::vector<int64_t> pairB{};
};

bool link(Pairing& p, int64_t i, int64_t j) {
  if (!p.same(p.ca.unit[i], p.cb.unit[j])) return false;
  p.pairA[i] = j;
  p.pairB[j] = i;
  return true;
}

// Whether candidates i and j are next to candidates i + step and j + step
// on their sides (neighbouring units in one stretch) and the pair of those
// is unpaired and of one key.
bool neighbours(const Pairing& p, int64_t i, int64_t j, int64_t step) {
  const int64_t x = i + step;
  const int64_t y = j + step;
  return x >= 0 && y >= 0 && x < std::ssize(p.ca.unit) &&
         y < std::ssize(p.cb.unit) && p.pairA[x] < 0 && p.pairB[y] < 0 &&
         p.ca.unit[x] == p.ca.unit[i] + step &&
         p.cb.unit[y] == p.cb.unit[j] + step &&
         p.ca.change[x] == p.ca.change[i] && p.cb.change[y] == p.cb.change[j] &&
         p.a[p.ca.unit[x]].key == p.b[p.cb.unit[y]].key;
}

void extend(Pairing& p, int64_t i, int64_t j, int64_t step) {
  while (neighbours(p, i, j, step) && link(p, i + step, j + step)) {
    i += step;
    j += step;
  }
}

// Whether candidate pair k + 1 continues the block of pair k.
bool continues(const Pairing& p, int64_t k) {
  const int64_t j = p.pairA[k];
  return k + 1 < std::ssize(p.ca.unit) && p.pairA[k + 1] >= 0 &&
         p.pairA[k + 1] == j + 1 && p.ca.unit[k + 1] == p.ca.unit[k] + 1 &&
         p.ca.change[k + 1] == p.ca.change[k] &&
         p.cb.unit[j + 1] == p.cb.unit[j] + 1 &&
         p.cb.change[j + 1] == p.cb.change[j];
}

void pairUp(Pairing& p) {
  const int64_t na = std::ssize(p.ca.unit);
  const int64_t nb = std::ssize(p.cb.unit);
  KeyTable t = keyTable(na);
  // Each first-side candidate's slot, found once.
  std::vector<int64_t> slotA(static_cast<size_t>(na));
  for (int64_t i = 0; i < na; ++i) {
    slotA[i] = slotOf(t, p.a[p.ca.unit[i]].key, true);
  }
  // Each key's second-side candidates chained in file order.
  std::vector<int64_t> nextB(static_cast<size_t>(nb), -1);
  for (int64_t j = nb - 1; j >= 0; --j) {
    const int64_t at = slotOf(t, p.b[p.cb.unit[j]].key, false);
    if (at < 0) continue;
    Slot& s = t.slots[at];
    nextB[j] = s.headB;
    s.headB = j;
    s.cursorB = j;
    s.countB = std::min(s.countB + 1, 2);
  }
  // Keys found once on each side pair for sure; each such pair carries
  // its neighbours with it, so that a block of repeated statements moves
  // whole with the unique statement in it.
  std::vector<int64_t> anchors;
  for (int64_t i = 0; i < na; ++i) {
    const Slot& s = t.slots[slotA[i]];
    if (s.countA == 1 && s.countB == 1 && link(p, i, s.headB)) {
      anchors.push_back(i);
    }
  }
  for (int64_t i : anchors) {
    extend(p, i, p.pairA[i], 1);
    extend(p, i, p.pairA[i], -1);
  }
  // The rest in file order. A pair its texts refuse (keys that collide)
  // stays apart; the second side's unit may still pair with another.
  for (int64_t i = 0; i < na; ++i) {
    if (p.pairA[i] >= 0) continue;
    Slot& s = t.slots[slotA[i]];
    while (s.cursorB >= 0 && p.pairB[s.cursorB] >= 0) {
      s.cursorB = nextB[s.cursorB];
    }
    if (s.cursorB >= 0 && link(p, i, s.cursorB)) {
      extend(p, i, p.pairA[i], 1);
    }
  }
}

}  // namespace

Moves findMoves(const std::vector<Op>& ops, std::span<const Unit> a,
                std::span<const Unit> b, const SamePair& same,
                const UnitWeight& weight) {
  const Candidates ca = candidates(ops, a, &Op::a1, &Op::ac, &Op::unitsA);
  const Candidates cb = candidates(ops, b, &Op::b1, &Op::bc, &Op::unitsB);
  if (ca.unit.empty() || cb.unit.empty()) return {};
  Pairing p{.ca = ca,
            .cb = cb,
            .a = a,
            .b = b,
            .same = same,
            .pairA = std::vector<int64_t>(ca.unit.size(), -1),
            .pairB = std::vector<int64_t>(cb.unit.size(), -1)};
  pairUp(p);
  Moves out;
  // The move that starts at each second-side candidate, to list the moves
  // in second-file order without a sort.
  std::vector<int64_t> startsAt(cb.unit.size(), -1);
  for (int64_t i = 0; i < std::ssize(ca.unit);) {
    if (p.pairA[i] < 0) {
      ++i;
      continue;
    }
    int64_t k = i;
    while (continues(p, k)) ++k;
    int64_t letters = 0;
    for (int64_t x = i; x <= k && letters < moveMinimum; ++x) {
      letters += weight(ca.unit[x], moveMinimum - letters);
    }
    if (letters >= moveMinimum) {
      const Unit& fa = a[ca.unit[i]];
      const Unit& fb = b[cb.unit[p.pairA[i]]];
      startsAt[p.pairA[i]] = std::ssize(out.moves);
      out.moves.push_back(
          {.a1 = fa.startLine,
           .ac = lastLine(a[ca.unit[k]]) - fa.startLine + 1,
           .b1 = fb.startLine,
           .bc = lastLine(b[cb.unit[p.pairA[k]]]) - fb.startLine + 1,
           .units = k - i + 1});
    }
    i = k + 1;
  }
  for (int64_t m : startsAt) {
    if (m >= 0) out.byB.push_back(m);
  }
  return out;
}

}  // namespace skein
