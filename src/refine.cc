#include "refine.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace skein {
namespace {

// Lines of equal count compared offset by offset. Only offsets where either
// unit has tokens can differ, so the walk visits just those.
std::optional<std::vector<Op>> positional(const LineKeys& ka,
                                          const LineKeys& kb) {
  constexpr int64_t none = std::numeric_limits<int64_t>::max();
  std::vector<Op> out;
  size_t p = 0;
  size_t q = 0;
  while (p < ka.lines.size() || q < kb.lines.size()) {
    const int64_t oa = p < ka.lines.size() ? ka.lines[p].line - ka.first : none;
    const int64_t ob = q < kb.lines.size() ? kb.lines[q].line - kb.first : none;
    const int64_t o = std::min(oa, ob);
    const std::string_view x = oa == o ? std::string_view(ka.lines[p].key) : "";
    const std::string_view y = ob == o ? std::string_view(kb.lines[q].key) : "";
    p += oa == o ? 1 : 0;
    q += ob == o ? 1 : 0;
    if (x == y) {
      continue;
    }
    // Differing offsets arrive ascending; a neighbour extends the stretch.
    if (!out.empty() && out.back().a1 + out.back().ac == ka.first + o) {
      ++out.back().ac;
      ++out.back().bc;
    } else {
      out.push_back({OpKind::Change, ka.first + o, 1, kb.first + o, 1});
    }
  }
  if (out.empty()) {
    return std::nullopt;
  }
  return out;
}

// Line keys as small numbers, 0 for a line without tokens, one per line of
// the unit; equal numbers mean byte-equal keys across both units.
struct KeyIds {
  std::vector<int32_t> a{};
  std::vector<int32_t> b{};
};
KeyIds numberKeys(const LineKeys& ka, const LineKeys& kb) {
  std::unordered_map<std::string_view, int32_t> ids{{"", 0}};
  auto idOf = [&ids](std::string_view k) {
    return ids.try_emplace(k, static_cast<int32_t>(ids.size())).first->second;
  };
  KeyIds out{std::vector<int32_t>(ka.count, 0),
             std::vector<int32_t>(kb.count, 0)};
  for (const KeyedLine& l : ka.lines) {
    out.a[l.line - ka.first] = idOf(l.key);
  }
  for (const KeyedLine& l : kb.lines) {
    out.b[l.line - kb.first] = idOf(l.key);
  }
  return out;
}

// Lines the walk passed over without a match, and the last matched pair.
// The walk takes lines in order and flushes at every match, so one flush
// holds one unbroken stretch per side and gives exactly one change.
struct Pending {
  int64_t firstA = 0;
  int64_t countA = 0;
  int64_t firstB = 0;
  int64_t countB = 0;
  int64_t anchorA = 0;
  int64_t anchorB = 0;
};

void flush(Pending& p, std::vector<Op>& out) {
  if (p.countA == 0 && p.countB == 0) {
    return;
  }
  const int64_t a1 = p.countA > 0 ? p.firstA : p.anchorA + 1;
  const int64_t b1 = p.countB > 0 ? p.firstB : p.anchorB + 1;
  out.push_back({opKind(p.countA, p.countB), a1, p.countA, b1, p.countB});
  p.countA = 0;
  p.countB = 0;
}

void pend(int64_t& first, int64_t& count, int64_t line) {
  if (count == 0) {
    first = line;
  }
  ++count;
}

// A longest-common-subsequence walk over the line keys. The caller has
// checked the table against the budget.
std::vector<Op> lineLcs(const KeyIds& k, int64_t firstA, int64_t firstB) {
  const int64_t na = std::ssize(k.a);
  const int64_t nb = std::ssize(k.b);
  const auto same = [&k](int64_t i, int64_t j) { return k.a[i] == k.b[j]; };
  const std::vector<int32_t> dp = lcsTable(na, nb, same);
  std::vector<Op> out;
  Pending p{.anchorA = firstA - 1, .anchorB = firstB - 1};
  lcsWalk(
      na, nb, dp, same,
      [&](int64_t i, int64_t j) {
        flush(p, out);
        p.anchorA = firstA + i;
        p.anchorB = firstB + j;
      },
      [&](int64_t i, int64_t) { pend(p.firstA, p.countA, firstA + i); },
      [&](int64_t, int64_t j) { pend(p.firstB, p.countB, firstB + j); });
  flush(p, out);
  return out;
}

int64_t listedLines(const std::vector<Op>& ops) {
  int64_t n = 0;
  for (const Op& o : ops) {
    n += o.ac + o.bc;
  }
  return n;
}

// Equal line counts: by offset, unless aligning the keys lists fewer lines.
// Comparing by offset alone shifts every line after a deletion against its
// neighbour once a later insertion (often a comment line) evens the counts
// out; the listing then pairs code with the wrong lines, and comment lines
// that happen to meet comment lines stay unlisted, so a patch made from it
// moves code across them. Two unequal sequences of as many lines always
// list at least one line each, so a single differing offset is already
// the least there is and needs no table.
std::optional<std::vector<Op>> equalCounts(const LineKeys& a,
                                           const LineKeys& b) {
  std::optional<std::vector<Op>> byOffset = positional(a, b);
  if (!byOffset || listedLines(*byOffset) <= 2 ||
      overBudget(a.count, b.count)) {
    return byOffset;
  }
  std::vector<Op> aligned = lineLcs(numberKeys(a, b), a.first, b.first);
  if (listedLines(aligned) < listedLines(*byOffset)) {
    return aligned;
  }
  return byOffset;
}

}  // namespace

// A side at the budget on its own rules the table out, so a span reaching
// the largest line number cannot overflow the product.
bool overBudget(int64_t na, int64_t nb) {
  return na >= refineTableBudget || nb >= refineTableBudget ||
         (na + 1) * (nb + 1) > refineTableBudget;
}

std::optional<std::vector<Op>> refinePair(const LineKeys& a,
                                          const LineKeys& b) {
  if (a.count == b.count) {
    return equalCounts(a, b);
  }
  if (overBudget(a.count, b.count)) {
    return std::nullopt;
  }
  return lineLcs(numberKeys(a, b), a.first, b.first);
}

}  // namespace skein
