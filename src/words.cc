#include "words.h"

#include "ops.h"
#include "unicode.h"

namespace skein {
namespace {

// A word of a line that is not white space: bytes [first, end).
struct Word {
  int32_t first = 0;
  int32_t end = 0;
};

bool nameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// The words of s (at most maxWordLine bytes) that are not white space, in
// order.
std::vector<Word> solidWords(std::string_view s) {
  std::vector<Word> out;
  const int64_t n = std::ssize(s);
  for (int64_t i = 0; i < n;) {
    const int64_t start = i;
    SpaceChar c = spaceCharAt(s, i);
    if (c.space) {
      i += c.len;
      continue;
    }
    if (nameByte(s[static_cast<size_t>(i)])) {
      while (i < n && nameByte(s[static_cast<size_t>(i)])) ++i;
    } else if (s[static_cast<size_t>(i)] == '\\') {
      for (i += 1; i < n && !(c = spaceCharAt(s, i)).space;) i += c.len;
    } else {
      i += c.len;
    }
    out.push_back({static_cast<int32_t>(start), static_cast<int32_t>(i)});
  }
  return out;
}

std::string_view text(std::string_view s, const Word& w) {
  return s.substr(static_cast<size_t>(w.first),
                  static_cast<size_t>(w.end - w.first));
}

// Adds word w to the spans, joined to the last span when the word before w
// (white space between them aside) is in it.
void addSpan(std::vector<WordSpan>& out, const Word& w, bool joinsLast) {
  if (joinsLast && !out.empty()) {
    out.back().end = w.end;
  } else {
    out.push_back({w.first, w.end});
  }
}

}  // namespace

WordDiff changedWords(std::string_view a, std::string_view b) {
  WordDiff d;
  if (std::ssize(a) > maxWordLine || std::ssize(b) > maxWordLine) return d;
  const std::vector<Word> wa = solidWords(a);
  const std::vector<Word> wb = solidWords(b);
  const auto same = [&](int64_t i, int64_t j) {
    return text(a, wa[static_cast<size_t>(i)]) ==
           text(b, wb[static_cast<size_t>(j)]);
  };
  const int64_t na = std::ssize(wa);
  const int64_t nb = std::ssize(wb);
  int64_t pre = 0;
  while (pre < na && pre < nb && same(pre, pre)) ++pre;
  int64_t suf = 0;
  while (suf < na - pre && suf < nb - pre && same(na - 1 - suf, nb - 1 - suf)) {
    ++suf;
  }
  const int64_t ma = na - pre - suf;
  const int64_t mb = nb - pre - suf;
  if (ma == 0 && mb == 0) return d;
  // Whether word k of a side is changed, for the middle words only.
  std::vector<char> changedA(static_cast<size_t>(ma), 1);
  std::vector<char> changedB(static_cast<size_t>(mb), 1);
  int64_t common = pre + suf;
  const int64_t bytes = std::ssize(a) + std::ssize(b);
  if (ma > 0 && mb > 0 && ma * mb <= maxWordCells &&
      ma * mb <= wordCellsPerByte * bytes) {
    const auto middle = [&](int64_t i, int64_t j) {
      return same(pre + i, pre + j);
    };
    const std::vector<int32_t> dp = lcsTable(ma, mb, middle);
    common += dp[0];
    lcsWalk(
        ma, mb, dp, middle,
        [&](int64_t i, int64_t j) {
          changedA[static_cast<size_t>(i)] = 0;
          changedB[static_cast<size_t>(j)] = 0;
        },
        [](int64_t, int64_t) {}, [](int64_t, int64_t) {});
  }
  if (common == 0) return d;
  // Changed words next to each other in the solid words (white space
  // between them at most) make one span.
  for (int64_t k = 0; k < ma; ++k) {
    if (changedA[static_cast<size_t>(k)]) {
      addSpan(d.a, wa[static_cast<size_t>(pre + k)],
              k > 0 && changedA[static_cast<size_t>(k - 1)]);
    }
  }
  for (int64_t k = 0; k < mb; ++k) {
    if (changedB[static_cast<size_t>(k)]) {
      addSpan(d.b, wb[static_cast<size_t>(pre + k)],
              k > 0 && changedB[static_cast<size_t>(k - 1)]);
    }
  }
  return d;
}

}  // namespace skein
