#include "order.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>

#include "file.h"

namespace skein {

namespace {

// Numbers the design units of both files: those of the same kind and name
// (as they compare) share a number.
void numberScopes(const Items& a, const Items& b, const ScanOptions& opt,
                  std::vector<uint32_t>& ofA, std::vector<uint32_t>& ofB) {
  std::unordered_map<std::string, uint32_t> ids;
  const auto number = [&](const Items& f, std::vector<uint32_t>& of) {
    of.resize(f.scopes.size());
    for (size_t k = 0; k < f.scopes.size(); ++k) {
      std::string id = comparedText(f.scopes[k].kind, opt);
      id += '\0';
      id += comparedText(f.scopes[k].name, opt);
      of[k] = ids.try_emplace(std::move(id), static_cast<uint32_t>(ids.size()))
                  .first->second;
    }
  };
  number(a, ofA);
  number(b, ofB);
}

// What became of each item: matched with an item of the other file
// (`partner`), or listed. Indices are 32 bits wide where both files' item
// counts allow it, which halves the tables that every item touches.
template <typename Index>
struct Fate {
  std::vector<Index> partnerA{};  // -1: listed
  std::vector<Index> partnerB{};
  bool allMatched = false;  // no item of either file is listed
};

// A (design unit, key) pair as one 64-bit number, spread for the table.
uint64_t slotKey(uint32_t scope, uint64_t key) {
  return (key ^ (uint64_t{scope} * 0x9E3779B97F4A7C15ULL)) *
         0xD6E8FEB86659FD93ULL;
}

// Matches the items of b with those of a by a hash join: a's items of one
// design unit and key are chained in file order, and each item of b, in
// file order, takes the first item of its chain that is not yet taken and
// holds the same text. So the first copies of an item are matched in
// order and the surplus, the last copies, is left over on either side.
// Linear in the items when keys do not collide; a chain whose texts differ
// (a collision) is searched past the items that do not match.
template <typename Index>
Fate<Index> matchItems(const Items& a, const Items& b, const SameItem& same,
                       const std::vector<uint32_t>& scopeA,
                       const std::vector<uint32_t>& scopeB) {
  Fate<Index> fate;
  fate.partnerA = filledLarge<Index>(a.items.size(), -1);
  fate.partnerB = filledLarge<Index>(b.items.size(), -1);
  const auto nA = static_cast<int64_t>(a.items.size());
  // Filled to at most two thirds, so that a search seldom runs on for more
  // than a cache line.
  size_t size = 16;
  while (2 * size < 3 * a.items.size()) size *= 2;
  const size_t mask = size - 1;
  // slot: the chain's first item of a not yet matched, or its last item
  // once every one is (-1: an empty slot), beside the high half of its
  // spread key, which turns most other chains away without a look at
  // their items; each chain's items are linked by `next` in file order.
  // The chains are built from a's last item back, so that each item goes
  // in front of its chain and no tail is kept.
  struct Slot {
    uint32_t tag = 0;
    Index item = -1;
  };
  std::vector<Slot> slot = filledLarge(size, Slot{});
  std::vector<Index> next = filledLarge<Index>(a.items.size(), -1);
  const auto sameChain = [&](Index x, uint32_t scope, uint64_t key) {
    return scopeA[a.items[x].scope] == scope && a.items[x].key == key;
  };
  // The slot of the chain for (scope, key), or the empty slot where it
  // would go.
  const auto find = [&](uint32_t scope, uint64_t key) {
    const uint64_t spread = slotKey(scope, key);
    const auto tag = static_cast<uint32_t>(spread >> 32);
    size_t s = spread & mask;
    while (slot[s].item != -1 &&
           (slot[s].tag != tag || !sameChain(slot[s].item, scope, key))) {
      s = (s + 1) & mask;
    }
    return s;
  };
  // The table is far larger than the caches and its slots are random: each
  // is asked for a few items ahead of its use.
  constexpr int64_t ahead = 32;
  const auto prefetch = [&](const Items& f, const std::vector<uint32_t>& scopes,
                            int64_t k) {
    if (k >= 0 && k < std::ssize(f.items)) {
      const Item& it = f.items[k];
      __builtin_prefetch(&slot[slotKey(scopes[it.scope], it.key) & mask]);
    }
  };
  // head[x]: x is the first item of its chain not yet matched, kept beside
  // the chains so that the item after the last match can be tried without
  // a look into the table.
  std::vector<uint8_t> head = filledLarge<uint8_t>(a.items.size(), 0);
  for (int64_t i = nA; i-- > 0;) {
    prefetch(a, scopeA, i - ahead);
    const uint32_t scope = scopeA[a.items[i].scope];
    const size_t s = find(scope, a.items[i].key);
    if (slot[s].item != -1) head[slot[s].item] = 0;
    next[i] = slot[s].item;
    slot[s] = {
        .tag = static_cast<uint32_t>(slotKey(scope, a.items[i].key) >> 32),
        .item = static_cast<Index>(i)};
    head[i] = 1;
  }
  const auto take = [&](Index x, size_t j) {
    fate.partnerA[x] = static_cast<Index>(j);
    fate.partnerB[j] = x;
    if (head[x] != 0 && next[x] != -1) head[next[x]] = 1;
    head[x] = 0;
  };
  int64_t matched = 0;
  for (size_t j = 0; j < b.items.size(); ++j) {
    const Item& y = b.items[j];
    // Moved blocks keep their order inside: the item after the last one
    // matched is most often this one's partner. It is exactly the one the
    // table would give when it is the first free item of this item's chain
    // and holds the same text.
    const int64_t guess = j == 0 ? -1 : int64_t{fate.partnerB[j - 1]} + 1;
    if (guess > 0 && guess < nA && head[guess] != 0 &&
        sameChain(static_cast<Index>(guess), scopeB[y.scope], y.key) &&
        same(false, a.items[guess], true, y)) {
      take(static_cast<Index>(guess), j);
      ++matched;
      continue;
    }
    prefetch(b, scopeB, static_cast<int64_t>(j) + ahead);
    const size_t s = find(scopeB[y.scope], y.key);
    // Items matched at the front of the chain by a guess are still linked:
    // the slot moves past them here, once each.
    while (slot[s].item != -1 && fate.partnerA[slot[s].item] >= 0 &&
           next[slot[s].item] != -1) {
      slot[s].item = next[slot[s].item];
    }
    Index prev = -1;
    for (Index x = slot[s].item; x != -1; prev = x, x = next[x]) {
      if (fate.partnerA[x] >= 0 || !same(false, a.items[x], true, y)) {
        continue;
      }
      take(x, j);
      ++matched;
      // Taken: out of the chain. The chain's head stays in its slot while
      // the chain lives, so that a later search still finds the slot.
      if (prev == -1 && next[x] != -1) {
        slot[s].item = next[x];
      } else if (prev != -1) {
        next[prev] = next[x];
      }  // else the chain's last item: the slot keeps it, matched
      break;
    }
  }
  // With nothing listed there is nothing to pair either.
  fate.allMatched = matched == nA && matched == std::ssize(b.items);
  if (fate.allMatched) return fate;
  // A listed item of each file, removed and added, with the same kind and
  // name in the same design unit, and no other listed item of that kind and
  // name there: one change.
  std::unordered_map<std::string, std::pair<int64_t, int64_t>> named;
  const auto nameKey = [](uint32_t scope, const Item& it) {
    std::string k = std::to_string(scope);
    k += static_cast<char>('A' + static_cast<int>(it.kind));
    k += it.name;
    return k;
  };
  const auto count = [&](const Items& f, const std::vector<uint32_t>& scopes,
                         const std::vector<Index>& partner, bool second) {
    for (size_t k = 0; k < f.items.size(); ++k) {
      const Item& it = f.items[k];
      if (partner[k] >= 0 || it.name.empty()) continue;
      auto [at, fresh] = named.try_emplace(nameKey(scopes[it.scope], it),
                                           std::pair<int64_t, int64_t>{-1, -1});
      int64_t& slot = second ? at->second.second : at->second.first;
      slot = slot == -1 ? static_cast<int64_t>(k) : -2;  // -2: more than one
    }
  };
  count(a, scopeA, fate.partnerA, false);
  count(b, scopeB, fate.partnerB, true);
  for (const auto& [name, pair] : named) {
    if (pair.first >= 0 && pair.second >= 0) {
      // Paired, but not matched: the partner's index is stored negated
      // below -1 so that the walk tells the two apart.
      fate.partnerA[pair.first] = static_cast<Index>(-2 - pair.second);
      fate.partnerB[pair.second] = static_cast<Index>(-2 - pair.first);
    }
  }
  return fate;
}

int64_t lines(const Item& it) { return it.endLine - it.startLine + 1; }

// The changes of `fate` (see compareItems).
template <typename Index>
std::vector<Op> listChanges(const Items& a, const Items& b,
                            const Fate<Index>& fate, bool joinRuns) {
  if (fate.allMatched) return {};
  // Each file's listed items in its line order, with the place in the other
  // file after its nearest matched item before it; items that share a line
  // join, and with joinRuns items on lines that follow one another.
  const int64_t reach = joinRuns ? 0 : 1;
  const auto listed = [reach](const Items& mine, const Items& other,
                              const std::vector<Index>& partner, bool second) {
    std::vector<Op> out;
    int64_t after = 0;  // the other file's line
    for (size_t k = 0; k < mine.items.size(); ++k) {
      const Item& it = mine.items[k];
      const int64_t p = partner[k];  // widened before it is negated
      if (p >= 0) {
        after = other.items[p].endLine;
        continue;
      }
      const auto idx = static_cast<int64_t>(k);
      Op op;
      if (p == -1) {
        op.kind = second ? OpKind::Add : OpKind::Delete;
        op.a1 = second ? after + 1 : it.startLine;
        op.ac = second ? 0 : lines(it);
        op.b1 = second ? it.startLine : after + 1;
        op.bc = second ? lines(it) : 0;
      } else if (second) {
        continue;  // the change stands with the first file's item
      } else {
        const Item& y = other.items[-2 - p];
        op = {.kind = OpKind::Change,
              .a1 = it.startLine,
              .ac = lines(it),
              .b1 = y.startLine,
              .bc = lines(y),
              .unitsB = {-2 - p, -1 - p}};
      }
      if (second) {
        op.unitsB = {idx, idx + 1};
      } else {
        op.unitsA = {idx, idx + 1};
      }
      Op* last = out.empty() ? nullptr : &out.back();
      if (last != nullptr && last->kind == op.kind &&
          op.kind != OpKind::Change &&
          (second ? op.b1 <= last->b1 + last->bc - reach
                  : op.a1 <= last->a1 + last->ac - reach)) {
        if (second) {
          last->bc = std::max(last->bc, op.b1 + op.bc - last->b1);
          last->unitsB.end = op.unitsB.end;
        } else {
          last->ac = std::max(last->ac, op.a1 + op.ac - last->a1);
          last->unitsA.end = op.unitsA.end;
        }
        continue;
      }
      out.push_back(op);
    }
    return out;
  };
  const std::vector<Op> fromA = listed(a, b, fate.partnerA, false);
  const std::vector<Op> fromB = listed(b, a, fate.partnerB, true);
  std::vector<Op> ops;
  ops.reserve(fromA.size() + fromB.size());
  size_t i = 0;
  size_t j = 0;
  while (i < fromA.size() || j < fromB.size()) {
    if (j < fromB.size() && (i == fromA.size() || fromB[j].a1 <= fromA[i].a1)) {
      ops.push_back(fromB[j++]);
    } else {
      ops.push_back(fromA[i++]);
    }
  }
  return ops;
}

}  // namespace

std::vector<Op> compareItems(const Items& a, const Items& b,
                             const SameItem& same, const ScanOptions& opt,
                             bool joinRuns) {
  std::vector<uint32_t> scopeA;
  std::vector<uint32_t> scopeB;
  numberScopes(a, b, opt, scopeA, scopeB);
  // A 32-bit index holds -2 - p for every item p of either file.
  constexpr int64_t narrow = std::numeric_limits<int32_t>::max() - 2;
  if (std::ssize(a.items) < narrow && std::ssize(b.items) < narrow) {
    return listChanges(a, b, matchItems<int32_t>(a, b, same, scopeA, scopeB),
                       joinRuns);
  }
  return listChanges(a, b, matchItems<int64_t>(a, b, same, scopeA, scopeB),
                     joinRuns);
}

std::vector<Hunk> reportHunks(const std::vector<Op>& ops, int64_t context,
                              const File& a, const File& b) {
  std::vector<Hunk> out;
  out.reserve(ops.size());
  const auto around = [context](int64_t first, int64_t count, int64_t total,
                                int64_t& before, int64_t& after) {
    before = std::min(context, first - 1);
    after = std::min(context, total - (first + count - 1));
  };
  for (const Op& op : ops) {
    Hunk h;
    int64_t before = 0;
    int64_t after = 0;
    const bool fromB = op.kind == OpKind::Add;
    if (fromB) {
      around(op.b1, op.bc, lineCount(b), before, after);
    } else {
      around(op.a1, op.ac, lineCount(a), before, after);
    }
    // Context lines are of one file only: its count in the other is 0.
    const auto ctx = [fromB](int64_t n) {
      return Segment{.context = true, .ac = fromB ? 0 : n, .bc = fromB ? n : 0};
    };
    if (before > 0) h.body.push_back(ctx(before));
    h.body.push_back({.ac = op.ac, .bc = op.bc});
    if (after > 0) h.body.push_back(ctx(after));
    h.a1 = fromB ? op.a1 : op.a1 - before;
    h.ac = fromB ? 0 : op.ac + before + after;
    h.b1 = fromB ? op.b1 - before : op.b1;
    h.bc = fromB ? op.bc + before + after : op.bc;
    out.push_back(std::move(h));
  }
  return out;
}

}  // namespace skein
