#include "lexer.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <string>

namespace skein {
namespace {

// Byte classes for the scanner and for isIdentStart / isIdentChar.
constexpr uint8_t identStart = 1;
constexpr uint8_t identChar = 2;
constexpr uint8_t numberChar = 4;
constexpr uint8_t escapeStop = 8;  // ends an escaped identifier

constexpr std::array<uint8_t, 256> byteClasses = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    bool upper = c >= 'A' && c <= 'Z';
    bool lower = c >= 'a' && c <= 'z';
    bool digit = c >= '0' && c <= '9';
    uint8_t k = 0;
    if (upper || lower || c == '_') k |= identStart | identChar | numberChar;
    if (digit) k |= identChar | numberChar;
    if (c == '$' || c == '.' || c == '\\') k |= identChar;
    if (c == '\'' || c == '.') k |= numberChar;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') k |= escapeStop;
    t[c] = k;
  }
  return t;
}();

constexpr bool has(unsigned char c, uint8_t cls) {
  return (byteClasses[c] & cls) != 0;
}

// The texts of bytes 0x80 to 0xFF read as Latin-1 and written as UTF-8, two
// bytes each, so that a high byte's token can view constant storage.
constexpr std::array<char, 256> latin1Texts = [] {
  std::array<char, 256> t{};
  for (int b = 0x80; b < 0x100; ++b) {
    int k = 2 * (b - 0x80);
    t[k] = static_cast<char>(b < 0xC0 ? 0xC2 : 0xC3);
    t[k + 1] = static_cast<char>(b < 0xC0 ? b : b - 0x40);
  }
  return t;
}();

std::string_view latin1Text(unsigned char b) {
  return {latin1Texts.data() + 2 * (b - 0x80), 2};
}

// `s` without the Unicode white space at its end. The last character is
// found by stepping back over continuation bytes to a lead byte and decoding
// from there; if that does not decode to exactly the remaining bytes, the
// tail is not a valid character and trimming stops, which is also where a
// forward decoder would see the invalid bytes.
std::string_view trimEnd(std::string_view s) {
  while (!s.empty()) {
    auto last = static_cast<unsigned char>(s.back());
    if (last < 0x80) {
      if (last != ' ' && (last < 0x09 || last > 0x0D)) break;
      s.remove_suffix(1);
      continue;
    }
    size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 &&
           (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
      --start;
    }
    utf8proc_int32_t cp = -1;
    auto len = static_cast<utf8proc_ssize_t>(s.size() - start);
    utf8proc_ssize_t n = utf8proc_iterate(
        reinterpret_cast<const utf8proc_uint8_t*>(s.data() + start), len, &cp);
    if (n != len || !isWhiteSpace(cp)) break;
    s.remove_suffix(static_cast<size_t>(len));
  }
  return s;
}

std::string lineError(int64_t line, std::string_view what) {
  return "line " + std::to_string(line) + ": " + std::string(what);
}

}  // namespace

bool isWhiteSpace(int32_t cp) {
  if ((cp >= 0x09 && cp <= 0x0D) || cp == 0x85) return true;
  if (cp < 0) return false;
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return true;
    default:
      return false;
  }
}

bool isIdentStart(unsigned char c) { return has(c, identStart); }

bool isIdentChar(unsigned char c) { return has(c, identChar); }

Result<std::vector<tok>> tokenize(std::string_view src, bool keepComments) {
  const auto n = static_cast<int64_t>(src.size());
  const char* s = src.data();
  auto at = [s](int64_t i) { return static_cast<unsigned char>(s[i]); };
  auto view = [s](int64_t a, int64_t b) {
    return std::string_view(s + a, static_cast<size_t>(b - a));
  };

  std::vector<tok> toks;
  // Netlists run at one token per two to three bytes; the reserve covers the
  // dense end. Pages that a sparser input never fills are never touched, so
  // over-reserving costs address space only, while growing would copy the
  // whole vector at its largest.
  toks.reserve(src.size() / 2 + 1);

  int64_t line = 1;
  int64_t i = 0;
  while (i < n) {
    const unsigned char c = at(i);
    const int64_t off = i;
    if (c == '\n') {
      ++line;
      ++i;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && at(i + 1) == '/') {
      size_t lf = src.find('\n', static_cast<size_t>(i) + 2);
      i = lf == std::string_view::npos ? n : static_cast<int64_t>(lf);
      if (keepComments) toks.push_back({trimEnd(view(off, i)), line, off, i});
      continue;
    }
    if (c == '/' && i + 1 < n && at(i + 1) == '*') {
      size_t close = src.find("*/", static_cast<size_t>(i) + 2);
      if (close == std::string_view::npos) {
        return {
            .err = Error{.msg = lineError(line, "unterminated block comment")}};
      }
      i = static_cast<int64_t>(close) + 2;
      line += std::count(s + off, s + i, '\n');
      if (keepComments) toks.push_back({view(off, i), line, off, i});
      continue;
    }
    if (c == '"') {
      ++i;
      for (;;) {
        if (i >= n) {
          // The scan has counted every LF up to the end of the input.
          return {.err = Error{.msg = lineError(line, "unterminated string")}};
        }
        unsigned char b = at(i);
        if (b == '"') break;
        if (b == '\\' && i + 1 < n) b = at(++i);
        if (b == '\n') ++line;
        ++i;
      }
      ++i;
      toks.push_back({view(off, i), line, off, i});
      continue;
    }
    ++i;
    if (c == '`') {
      while (i < n && has(at(i), identChar)) ++i;
    } else if (c == '\\') {
      while (i < n && !has(at(i), escapeStop)) ++i;
    } else if (c >= '0' && c <= '9') {
      while (i < n && has(at(i), numberChar)) ++i;
    } else if (has(c, identStart)) {
      while (i < n && has(at(i), identChar)) ++i;
    } else if (c >= 0x80) {
      toks.push_back({latin1Text(c), line, off, i});
      continue;
    }
    toks.push_back({view(off, i), line, off, i});
  }
  return {.value = std::move(toks)};
}

uint64_t hashTokens(std::span<const tok> run) {
  uint64_t h = fnvBasis;
  for (const tok& t : run) h = fnvText(h, t.text);
  return h;
}

int64_t lastLine(std::span<const tok> run, int64_t def) {
  return run.empty() ? def : run.back().line;
}

namespace {

bool endsStatement(std::string_view text) {
  return text == ";" || text == "endmodule" || text == "endspecify";
}

// Index just past the statement unit that starts at token i.
int64_t statementEnd(const std::vector<tok>& toks, int64_t i) {
  constexpr int64_t maxTokens = 401;
  const int64_t n = std::ssize(toks);
  int64_t depth = 0;
  for (int64_t j = i; j < n; ++j) {
    std::string_view t = toks[j].text;
    if (t.size() == 1) {
      char c = t[0];
      if (c == '(' || c == '[' || c == '{') {
        ++depth;
      } else if ((c == ')' || c == ']' || c == '}') && depth > 0) {
        --depth;
      }
    }
    if ((depth == 0 && endsStatement(t)) || j - i + 1 >= maxTokens) {
      return j + 1;
    }
  }
  return n;
}

}  // namespace

std::vector<Unit> splitUnits(const std::vector<tok>& toks) {
  std::vector<Unit> units;
  const int64_t n = std::ssize(toks);
  int64_t i = 0;
  while (i < n) {
    const int64_t startLine = toks[i].line;
    int64_t e = i + 1;
    if (toks[i].text.starts_with('`')) {
      // No token cap here: a directive unit ends with its line, and the rest
      // of an over-long line must not turn into a statement that swallows
      // the lines after it.
      while (e < n && toks[e].line == startLine) ++e;
    } else {
      e = statementEnd(toks, i);
    }
    std::span<const tok> run(toks.data() + i, static_cast<size_t>(e - i));
    units.push_back(Unit{.key = hashTokens(run),
                         .StartLine = startLine,
                         .EndLine = lastLine(run, startLine),
                         .Tokens = e - i,
                         .TokStart = i,
                         .TokEnd = e});
    i = e;
  }
  return units;
}

}  // namespace skein
