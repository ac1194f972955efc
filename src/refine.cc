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

// The lines of a unit, or of a run of units, that belong to them, in
// order: each one's number and its key's number (0 for no tokens, equal
// numbers for equal keys).
struct RunLines {
  std::vector<int64_t> line{};
  std::vector<int32_t> id{};
};

std::pair<RunLines, RunLines> numberRuns(const LineKeys& ka,
                                         const LineKeys& kb) {
  std::unordered_map<std::string_view, int32_t> ids{{"", 0}};
  const auto lay = [&ids](const LineKeys& k) {
    RunLines out;
    size_t keyed = 0;
    size_t gap = 0;
    for (int64_t ln = k.first; ln < k.first + k.count; ++ln) {
      if (gap < k.gaps.size() && ln == k.gaps[gap].first) {
        ln = k.gaps[gap++].last;
        continue;
      }
      int32_t id = 0;
      if (keyed < k.lines.size() && k.lines[keyed].line == ln) {
        const std::string_view key = k.lines[keyed++].key;
        id = ids.try_emplace(key, static_cast<int32_t>(ids.size()))
                 .first->second;
      }
      out.line.push_back(ln);
      out.id.push_back(id);
    }
    return out;
  };
  RunLines a = lay(ka);
  return {std::move(a), lay(kb)};
}

// Gathers the unmatched lines of a walk over two RunLines into changes. A
// change ends at every match, and wherever its lines on either side stop
// following one another: a gap between two units lies there, and its lines
// are no part of the change.
class Stretches {
 public:
  // The walk starts at index `from` on both sides.
  Stretches(const RunLines& a, const RunLines& b, int64_t from)
      : a_(a), b_(b), nextA_(from), nextB_(from) {}

  void dropA(int64_t i) { pend(a_, i, firstA_, countA_); }
  void takeB(int64_t j) { pend(b_, j, firstB_, countB_); }

  // Item i of the first side matches item j of the second.
  void match(int64_t i, int64_t j) {
    flush(i, j);
    nextA_ = i + 1;
    nextB_ = j + 1;
  }

  // Ends the pending change before the items at indexes nextA and nextB.
  void flush(int64_t nextA, int64_t nextB) {
    if (countA_ == 0 && countB_ == 0) {
      nextA_ = nextA;
      nextB_ = nextB;
      return;
    }
    const int64_t a1 = countA_ > 0 ? a_.line[firstA_] : lineAt(a_, nextA);
    const int64_t b1 = countB_ > 0 ? b_.line[firstB_] : lineAt(b_, nextB);
    out_.push_back({opKind(countA_, countB_), a1, countA_, b1, countB_});
    countA_ = 0;
    countB_ = 0;
    nextA_ = nextA;
    nextB_ = nextB;
  }

  std::vector<Op> take() && { return std::move(out_); }

 private:
  // The line an empty side of a change goes before: that of the next item,
  // or the one after the last.
  static int64_t lineAt(const RunLines& r, int64_t i) {
    return i < std::ssize(r.line) ? r.line[i] : r.line.back() + 1;
  }

  void pend(const RunLines& r, int64_t i, int64_t& first, int64_t& count) {
    if (count > 0 && r.line[i] != r.line[first] + count) {
      const bool onA = &r == &a_;
      flush(onA ? i : pendingEnd(a_, firstA_, countA_, nextA_),
            onA ? pendingEnd(b_, firstB_, countB_, nextB_) : i);
    }
    if (count == 0) {
      first = i;
    }
    ++count;
  }

  // The index after a side's pending items, or where the side stood.
  static int64_t pendingEnd(const RunLines&, int64_t first, int64_t count,
                            int64_t at) {
    return count > 0 ? first + count : at;
  }

  const RunLines& a_;
  const RunLines& b_;
  int64_t nextA_;  // where each side stood after the last flush or match
  int64_t nextB_;
  std::vector<Op> out_{};
  int64_t firstA_ = 0;
  int64_t countA_ = 0;
  int64_t firstB_ = 0;
  int64_t countB_ = 0;
};

// A longest-common-subsequence walk over the lines of a and b between
// the first `head` and the last `tail` of each, which the caller has
// passed over as equal and whose table it has checked against the budget.
std::vector<Op> alignLines(const RunLines& a, const RunLines& b, int64_t head,
                           int64_t tail) {
  const int64_t ma = std::ssize(a.id) - head - tail;
  const int64_t mb = std::ssize(b.id) - head - tail;
  const auto same = [&](int64_t i, int64_t j) {
    return a.id[head + i] == b.id[head + j];
  };
  const std::vector<int32_t> dp = lcsTable(ma, mb, same);
  Stretches st(a, b, head);
  lcsWalk(
      ma, mb, dp, same,
      [&](int64_t i, int64_t j) { st.match(head + i, head + j); },
      [&](int64_t i, int64_t) { st.dropA(head + i); },
      [&](int64_t, int64_t j) { st.takeB(head + j); });
  st.flush(head + ma, head + mb);
  return std::move(st).take();
}

// Both sides' lines aligned whole.
std::vector<Op> alignLines(const std::pair<RunLines, RunLines>& runs) {
  return alignLines(runs.first, runs.second, 0, 0);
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
  std::vector<Op> aligned = alignLines(numberRuns(a, b));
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
  return alignLines(numberRuns(a, b));
}

std::optional<std::vector<Op>> narrowRun(const LineKeys& ka,
                                         const LineKeys& kb) {
  const std::pair<RunLines, RunLines> runs = numberRuns(ka, kb);
  const RunLines& a = runs.first;
  const RunLines& b = runs.second;
  const int64_t na = std::ssize(a.id);
  const int64_t nb = std::ssize(b.id);
  int64_t head = 0;
  while (head < na && head < nb && a.id[head] == b.id[head]) {
    ++head;
  }
  int64_t tail = 0;
  while (tail < na - head && tail < nb - head &&
         a.id[na - 1 - tail] == b.id[nb - 1 - tail]) {
    ++tail;
  }
  if (head + tail == na && head + tail == nb) {
    return std::nullopt;
  }
  // As many lines on both sides: by offset first, as a pair is.
  std::optional<std::vector<Op>> byOffset;
  if (na == nb) {
    Stretches st(a, b, head);
    for (int64_t k = head; k < na - tail; ++k) {
      if (a.id[k] == b.id[k]) {
        st.match(k, k);
      } else {
        st.dropA(k);
        st.takeB(k);
      }
    }
    st.flush(na - tail, nb - tail);
    byOffset = std::move(st).take();
  }
  const int64_t ma = na - head - tail;
  const int64_t mb = nb - head - tail;
  if ((byOffset && listedLines(*byOffset) <= 2) || overBudget(ma, mb)) {
    return byOffset;
  }
  // Only the lines between need a table: a run of a few thousand lines
  // that changed in one place costs a few rows.
  std::vector<Op> aligned = alignLines(a, b, head, tail);
  if (byOffset && listedLines(aligned) >= listedLines(*byOffset)) {
    return byOffset;
  }
  return aligned;
}

}  // namespace skein
