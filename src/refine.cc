#include "refine.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace skein {
namespace {

// The key of one line of a unit that holds at least one of its tokens.
struct keyedLine {
  int64_t line = 0;
  std::string key{};
};

int64_t lineCount(const Unit& u) {
  return std::max(u.EndLine, u.StartLine) - u.StartLine + 1;
}

// Decided from the line spans alone, before any key is built: a unit may
// span millions of blank or comment lines around a few hundred tokens. A
// side at the budget on its own rules the table out, so a span reaching the
// largest line number cannot overflow the product.
bool overBudget(int64_t na, int64_t nb) {
  return na >= refineTableBudget || nb >= refineTableBudget ||
         (na + 1) * (nb + 1) > refineTableBudget;
}

// The non-empty part of the unit's line keys, ascending by line. Costs the
// unit's tokens, not its lines, so a statement spread over millions of
// blank lines stays cheap.
std::vector<keyedLine> tokenLines(const File& f, const Unit& u) {
  const int64_t first = u.StartLine;
  const int64_t last = first + lineCount(u) - 1;
  const int64_t end = std::min(u.TokEnd, std::ssize(f.Tokens));
  std::vector<std::pair<int64_t, int64_t>> at;  // line, token index
  for (int64_t i = std::max<int64_t>(u.TokStart, 0); i < end; ++i) {
    const int64_t line = f.Tokens[i].line;
    if (line >= first && line <= last) {
      at.emplace_back(line, i);
    }
  }
  // The lexer's token lines never decrease, but nothing here depends on it:
  // the stable sort groups by line and keeps token order within a line.
  std::stable_sort(at.begin(), at.end(), [](const auto& x, const auto& y) {
    return x.first < y.first;
  });
  std::vector<keyedLine> out;
  for (const auto& [line, i] : at) {
    if (out.empty() || out.back().line != line) {
      out.push_back({line, {}});
    } else {
      out.back().key += '\x1F';
    }
    out.back().key += f.Tokens[i].text;
  }
  return out;
}

// Lines of equal count compared offset by offset. Only offsets where either
// unit has tokens can differ, so the walk visits just those.
std::optional<std::vector<Op>> positional(const std::vector<keyedLine>& ka,
                                          int64_t firstA,
                                          const std::vector<keyedLine>& kb,
                                          int64_t firstB) {
  constexpr int64_t none = std::numeric_limits<int64_t>::max();
  std::vector<Op> out;
  size_t p = 0;
  size_t q = 0;
  while (p < ka.size() || q < kb.size()) {
    const int64_t oa = p < ka.size() ? ka[p].line - firstA : none;
    const int64_t ob = q < kb.size() ? kb[q].line - firstB : none;
    const int64_t o = std::min(oa, ob);
    const std::string_view x = oa == o ? std::string_view(ka[p].key) : "";
    const std::string_view y = ob == o ? std::string_view(kb[q].key) : "";
    p += oa == o ? 1 : 0;
    q += ob == o ? 1 : 0;
    if (x == y) {
      continue;
    }
    // Differing offsets arrive ascending; a neighbour extends the stretch.
    if (!out.empty() && out.back().A1 + out.back().AC == firstA + o) {
      ++out.back().AC;
      ++out.back().BC;
    } else {
      out.push_back({'c', firstA + o, 1, firstB + o, 1});
    }
  }
  if (out.empty()) {
    return std::nullopt;
  }
  return out;
}

// Line keys as small numbers, 0 for a line without tokens, one per line of
// the unit; equal numbers mean byte-equal keys across both units.
struct keyIds {
  std::vector<int32_t> a{};
  std::vector<int32_t> b{};
};
keyIds numberKeys(const std::vector<keyedLine>& ka, int64_t firstA, int64_t na,
                  const std::vector<keyedLine>& kb, int64_t firstB,
                  int64_t nb) {
  std::unordered_map<std::string_view, int32_t> ids{{"", 0}};
  auto idOf = [&ids](std::string_view k) {
    return ids.try_emplace(k, static_cast<int32_t>(ids.size())).first->second;
  };
  keyIds out{std::vector<int32_t>(na, 0), std::vector<int32_t>(nb, 0)};
  for (const keyedLine& l : ka) {
    out.a[l.line - firstA] = idOf(l.key);
  }
  for (const keyedLine& l : kb) {
    out.b[l.line - firstB] = idOf(l.key);
  }
  return out;
}

struct pending {
  std::vector<int64_t> a{};
  std::vector<int64_t> b{};
  int64_t anchorA = 0;
  int64_t anchorB = 0;
};

void flush(pending& p, std::vector<Op>& out) {
  if (p.a.empty() && p.b.empty()) {
    return;
  }
  const std::vector<lineBlock> blkA = lineBlocks(std::move(p.a));
  const std::vector<lineBlock> blkB = lineBlocks(std::move(p.b));
  for (size_t k = 0; k < blkA.size() || k < blkB.size(); ++k) {
    Op op;
    if (k < blkA.size()) {
      op.A1 = blkA[k].first;
      op.AC = blkA[k].last - blkA[k].first + 1;
    } else {
      op.A1 = p.anchorA + 1;
    }
    if (k < blkB.size()) {
      op.B1 = blkB[k].first;
      op.BC = blkB[k].last - blkB[k].first + 1;
    } else {
      op.B1 = p.anchorB + 1;
    }
    op.Kind = opKind(op.AC, op.BC);
    out.push_back(op);
  }
  p.a.clear();
  p.b.clear();
}

// Lines of different count: a longest-common-subsequence walk over the line
// keys. The caller has checked the table against the budget.
std::vector<Op> lineLcs(const keyIds& k, int64_t firstA, int64_t firstB) {
  const int64_t na = std::ssize(k.a);
  const int64_t nb = std::ssize(k.b);
  const int64_t w = nb + 1;
  const std::vector<int32_t> dp =
      lcsTable(na, nb, [&k](int64_t i, int64_t j) { return k.a[i] == k.b[j]; });
  std::vector<Op> out;
  pending p{.anchorA = firstA - 1, .anchorB = firstB - 1};
  int64_t i = 0;
  int64_t j = 0;
  while (i < na && j < nb) {
    if (k.a[i] == k.b[j]) {
      flush(p, out);
      p.anchorA = firstA + i++;
      p.anchorB = firstB + j++;
    } else if (dp[(i + 1) * w + j] >= dp[i * w + j + 1]) {
      p.a.push_back(firstA + i++);
    } else {
      p.b.push_back(firstB + j++);
    }
  }
  for (; i < na; ++i) {
    p.a.push_back(firstA + i);
  }
  for (; j < nb; ++j) {
    p.b.push_back(firstB + j);
  }
  flush(p, out);
  return out;
}

}  // namespace

lineKeys unitLineKeys(const File& f, const Unit& u) {
  const int64_t first = u.StartLine;
  const int64_t n = lineCount(u);
  lineKeys out{std::vector<std::string>(n), std::vector<int64_t>(n)};
  for (int64_t k = 0; k < n; ++k) {
    out.lines[k] = first + k;
  }
  for (keyedLine& l : tokenLines(f, u)) {
    out.keys[l.line - first] = std::move(l.key);
  }
  return out;
}

std::vector<lineBlock> lineBlocks(std::vector<int64_t> lines) {
  std::vector<lineBlock> out;
  if (lines.empty()) {
    return out;
  }
  std::sort(lines.begin(), lines.end());
  lineBlock cur{lines[0], lines[0]};
  for (int64_t l : lines) {
    if (l != cur.last && l != cur.last + 1) {
      out.push_back(cur);
      cur.first = l;
    }
    cur.last = l;
  }
  out.push_back(cur);
  return out;
}

std::optional<std::vector<Op>> refineUnitPair(const File& a, const File& b,
                                              int64_t ai, int64_t bi) {
  const Unit& ua = a.Units[ai];
  const Unit& ub = b.Units[bi];
  const int64_t na = lineCount(ua);
  const int64_t nb = lineCount(ub);
  if (na != nb && overBudget(na, nb)) {
    return std::nullopt;
  }
  const std::vector<keyedLine> ka = tokenLines(a, ua);
  const std::vector<keyedLine> kb = tokenLines(b, ub);
  if (na == nb) {
    return positional(ka, ua.StartLine, kb, ub.StartLine);
  }
  return lineLcs(numberKeys(ka, ua.StartLine, na, kb, ub.StartLine, nb),
                 ua.StartLine, ub.StartLine);
}

std::optional<std::vector<Op>> refineRun(const File& a, const File& b,
                                         int64_t a1, int64_t a2, int64_t b1,
                                         int64_t /*b2*/) {
  std::vector<Op> out;
  for (int64_t k = 0; k < a2 - a1; ++k) {
    std::optional<std::vector<Op>> r = refineUnitPair(a, b, a1 + k, b1 + k);
    if (!r) {
      return std::nullopt;
    }
    out.insert(out.end(), r->begin(), r->end());
  }
  if (out.empty()) {
    return std::nullopt;
  }
  return out;
}

}  // namespace skein
