#include "words.h"

#include "ops.h"
#include "unicode.h"

namespace skein {
namespace {

// A word of a line: bytes [first, end), and whether it is white space.
struct Word {
  int32_t first = 0;
  int32_t end = 0;
  bool space = false;
};

bool nameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// Character at i: its length, and whether it is white space.
Utf8Char charAt(std::string_view s, int64_t i) {
  const auto byte = static_cast<unsigned char>(s[static_cast<size_t>(i)]);
  if (byte < 0x80) return Utf8Char{.cp = byte, .len = 1};
  return decodeAt(s, i);
}

// The words of s (at most maxWordLine bytes), in order, covering it.
std::vector<Word> cutWords(std::string_view s) {
  std::vector<Word> out;
  const int64_t n = std::ssize(s);
  for (int64_t i = 0; i < n;) {
    const int64_t start = i;
    Utf8Char c = charAt(s, i);
    const bool space = isWhiteSpace(c.cp);
    if (space) {
      while (i < n && isWhiteSpace((c = charAt(s, i)).cp)) i += c.len;
    } else if (nameByte(s[static_cast<size_t>(i)])) {
      while (i < n && nameByte(s[static_cast<size_t>(i)])) ++i;
    } else if (s[static_cast<size_t>(i)] == '\\') {
      for (i += 1; i < n && !isWhiteSpace((c = charAt(s, i)).cp);) i += c.len;
    } else {
      i += c.len;
    }
    out.push_back(
        {static_cast<int32_t>(start), static_cast<int32_t>(i), space});
  }
  return out;
}

// The words of s that are not white space, as views into s.
std::vector<std::string_view> solidWords(std::string_view s,
                                         std::vector<Word>& spans) {
  std::vector<Word> all = cutWords(s);
  std::vector<std::string_view> out;
  spans.clear();
  for (const Word& w : all) {
    if (w.space) continue;
    spans.push_back(w);
    out.push_back(s.substr(static_cast<size_t>(w.first),
                           static_cast<size_t>(w.end - w.first)));
  }
  return out;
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
  std::vector<Word> wa;
  std::vector<Word> wb;
  const std::vector<std::string_view> ta = solidWords(a, wa);
  const std::vector<std::string_view> tb = solidWords(b, wb);
  const int64_t na = std::ssize(ta);
  const int64_t nb = std::ssize(tb);
  int64_t pre = 0;
  while (pre < na && pre < nb && ta[pre] == tb[pre]) ++pre;
  int64_t suf = 0;
  while (suf < na - pre && suf < nb - pre &&
         ta[na - 1 - suf] == tb[nb - 1 - suf]) {
    ++suf;
  }
  const int64_t ma = na - pre - suf;
  const int64_t mb = nb - pre - suf;
  if (ma == 0 && mb == 0) return d;
  // Whether word k of a side is changed, for the middle words only.
  std::vector<char> changedA(static_cast<size_t>(ma), 1);
  std::vector<char> changedB(static_cast<size_t>(mb), 1);
  int64_t common = pre + suf;
  if (ma > 0 && mb > 0 && ma * mb <= maxWordCells) {
    const auto same = [&](int64_t i, int64_t j) {
      return ta[pre + i] == tb[pre + j];
    };
    const std::vector<int32_t> dp = lcsTable(ma, mb, same);
    common += dp[0];
    lcsWalk(
        ma, mb, dp, same,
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
