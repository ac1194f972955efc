#include "lexer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "unicode.h"

namespace skein {
namespace {

// Byte classes for the scanner.
constexpr uint8_t identStart = 1;
constexpr uint8_t identChar = 2;
constexpr uint8_t numberChar = 4;
constexpr uint8_t escapeStop = 8;  // ends an escaped identifier
constexpr uint8_t blank = 16;      // white space other than a line feed

constexpr std::array<uint8_t, 256> byteClasses = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    uint8_t k = 0;
    if (letter || c == '_') k |= identStart | identChar | numberChar;
    if (digit) k |= identChar | numberChar;
    if (c == '$' || c == '.' || c == '\\') k |= identChar;
    if (c == '\'' || c == '.') k |= numberChar;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') k |= escapeStop;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      k |= blank;
    }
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
    const int k = 2 * (b - 0x80);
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
    const auto last = static_cast<unsigned char>(s.back());
    if (last < 0x80) {
      if (last != ' ' && (last < 0x09 || last > 0x0D)) break;
      s.remove_suffix(1);
      continue;
    }
    int64_t start = std::ssize(s) - 1;
    while (start > 0 && std::ssize(s) - start < 4 &&
           (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
      --start;
    }
    const Utf8Char c = decodeAt(s, start);
    if (start + c.len != std::ssize(s) || !isWhiteSpace(c.cp)) break;
    s.remove_suffix(static_cast<size_t>(c.len));
  }
  return s;
}

Error lineError(int64_t line, std::string_view what) {
  return Error{.msg =
                   "line " + std::to_string(line) + ": " + std::string(what)};
}

bool endsStatement(std::string_view text, Keyword kw) {
  return kw == Keyword::EndModule || kw == Keyword::EndSpecify || text == ";";
}

// Keywords and their classes. "endmodule" is no BlockEnd: two in a row mean
// one of them is stray.
struct KeywordForm {
  std::string_view text;
  Keyword kw;
};
constexpr KeywordForm keywords[] = {
    {"module", Keyword::Module},
    {"macromodule", Keyword::Module},
    {"primitive", Keyword::Primitive},
    {"specify", Keyword::Specify},
    {"endmodule", Keyword::EndModule},
    {"endprimitive", Keyword::EndPrimitive},
    {"endspecify", Keyword::EndSpecify},
    {"end", Keyword::BlockEnd},
    {"endcase", Keyword::BlockEnd},
    {"endgenerate", Keyword::BlockEnd},
    {"endtask", Keyword::BlockEnd},
    {"endfunction", Keyword::BlockEnd},
    {"join", Keyword::BlockEnd},
    {"join_any", Keyword::BlockEnd},
    {"join_none", Keyword::BlockEnd},
    {"endtable", Keyword::BlockEnd},
    {"endconfig", Keyword::BlockEnd},
    {"endchecker", Keyword::BlockEnd},
    {"endprogram", Keyword::BlockEnd},
    {"endinterface", Keyword::BlockEnd},
    {"endclass", Keyword::BlockEnd},
    {"endpackage", Keyword::BlockEnd},
    {"endsequence", Keyword::BlockEnd},
    {"endproperty", Keyword::BlockEnd},
    {"endgroup", Keyword::BlockEnd},
    {"endclocking", Keyword::BlockEnd},
};

bool hasHighByte(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x80;
  });
}

}  // namespace

bool nextToken(Lexer& lx, Token& t) {
  const std::string_view src = lx.src;
  const auto n = std::ssize(src);
  const char* s = src.data();
  auto at = [s](int64_t i) { return static_cast<unsigned char>(s[i]); };
  int64_t i = lx.pos;
  for (;;) {
    while (i < n && has(at(i), blank)) ++i;
    if (i < n && at(i) == '\n') {
      ++lx.line;
      ++i;
      continue;
    }
    if (i >= n) {
      lx.pos = i;
      return false;
    }
    const unsigned char c = at(i);
    const int64_t off = i;
    if (c == '/' && i + 1 < n && at(i + 1) == '/') {
      const void* lf =
          std::memchr(s + i + 2, '\n', static_cast<size_t>(n - i - 2));
      i = lf == nullptr ? n : static_cast<const char*>(lf) - s;
      if (lx.keepComments) {
        lx.pos = i;
        t = {trimEnd(std::string_view(s + off, static_cast<size_t>(i - off))),
             lx.line, off, i};
        return true;
      }
      continue;
    }
    if (c == '/' && i + 1 < n && at(i + 1) == '*') {
      const size_t close = src.find("*/", static_cast<size_t>(i) + 2);
      if (close == std::string_view::npos) {
        lx.err = lineError(lx.line, "unterminated block comment");
        lx.pos = n;
        return false;
      }
      i = static_cast<int64_t>(close) + 2;
      lx.line += std::count(s + off, s + i, '\n');
      if (lx.keepComments) {
        lx.pos = i;
        t = {std::string_view(s + off, static_cast<size_t>(i - off)), lx.line,
             off, i};
        return true;
      }
      continue;
    }
    break;
  }
  const unsigned char c = at(i);
  const int64_t off = i;
  ++i;
  if (c == '"') {
    for (;;) {
      if (i >= n) {
        // The scan has counted every line feed up to the end of the input.
        lx.err = lineError(lx.line, "unterminated string");
        lx.pos = n;
        return false;
      }
      unsigned char b = at(i);
      if (b == '"') break;
      if (b == '\\' && i + 1 < n) b = at(++i);
      if (b == '\n') ++lx.line;
      ++i;
    }
    ++i;
  } else if (c == '`') {
    while (i < n && has(at(i), identChar)) ++i;
  } else if (c == '\\') {
    while (i < n && !has(at(i), escapeStop)) ++i;
  } else if (c >= '0' && c <= '9') {
    while (i < n && has(at(i), numberChar)) ++i;
  } else if (has(c, identStart)) {
    while (i < n && has(at(i), identChar)) ++i;
  } else if (c >= 0x80) {
    lx.pos = i;
    t = {latin1Text(c), lx.line, off, i};
    return true;
  }
  lx.pos = i;
  t = {std::string_view(s + off, static_cast<size_t>(i - off)), lx.line, off,
       i};
  return true;
}

uint64_t hashToken(uint64_t h, std::string_view text, const ScanOptions& opt) {
  if (!opt.ignoreCase) {
    return fnvText(h, text);
  }
  if (hasHighByte(text)) {
    return fnvText(h, lowerText(text));
  }
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    h = (h ^ (b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b)) * fnvPrime;
  }
  return (h ^ 0xFFu) * fnvPrime;
}

std::string comparedText(std::string_view text, const ScanOptions& opt) {
  return opt.ignoreCase ? lowerText(text) : std::string(text);
}

namespace {

// Whether token `text` is the keyword `word` as tokens compare under `opt`.
// Keywords are identifiers, and identifiers are ASCII, so folding A-Z is the
// whole of the case mapping here.
bool isKeyword(std::string_view text, std::string_view word,
               const ScanOptions& opt) {
  if (!opt.ignoreCase) {
    return text == word;
  }
  return std::equal(text.begin(), text.end(), word.begin(), word.end(),
                    [](char x, char w) {
                      return (x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x) == w;
                    });
}

}  // namespace

Keyword keywordOf(std::string_view text, const ScanOptions& opt) {
  // Every keyword is 3 to 12 lower-case letters and '_' starting with one
  // of these letters; most tokens are settled by that alone.
  if (text.size() < 3 || text.size() > 12) return Keyword::None;
  char c = text[0];
  if (opt.ignoreCase && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  if (c != 'e' && c != 'm' && c != 'p' && c != 's' && c != 'j') {
    return Keyword::None;
  }
  for (const KeywordForm& k : keywords) {
    if (isKeyword(text, k.text, opt)) return k.kw;
  }
  return Keyword::None;
}

bool feed(UnitSplitter& s, const Token& t, Keyword kw) {
  bool starts = !s.open;
  if (s.open && s.directive && t.line != s.startLine) {
    starts = true;
  }
  if (starts) {
    s = UnitSplitter{.open = true,
                     .directive = t.text.starts_with('`'),
                     .startLine = t.line};
  }
  if (s.directive) {
    // No token cap here: a directive unit ends with its line, and the rest
    // of an over-long line must not turn into a statement that swallows the
    // lines after it.
    return starts;
  }
  ++s.count;
  if (t.text.size() == 1) {
    const char c = t.text[0];
    if (c == '(' || c == '[' || c == '{') {
      ++s.depth;
    } else if ((c == ')' || c == ']' || c == '}') && s.depth > 0) {
      --s.depth;
    }
  }
  if ((s.depth == 0 && endsStatement(t.text, kw)) ||
      s.count >= unitTokenLimit) {
    s.open = false;
  }
  return starts;
}

}  // namespace skein
