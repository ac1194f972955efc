// The one place that decodes UTF-8, maps case and classifies characters,
// all through utf8proc, and the one escape writer behind every quoted text
// skein prints. Every other module goes through these functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace skein {

// One character decoded at byte `i` of `s`: its code point and byte length.
// A byte that starts no valid UTF-8 sequence (overlong forms, surrogates and
// values past U+10FFFF included) is a character of its own: cp -1, len 1.
struct Utf8Char {
  int32_t cp = -1;
  int64_t len = 1;
};
Utf8Char decodeAt(std::string_view s, int64_t i);

// Unicode White_Space: U+0009 to U+000D, U+0085 and the separator categories
// Zs, Zl and Zp. False for -1.
bool isWhiteSpace(int32_t cp);

// The character at byte `i` of `s` (i < s.size()): its length in bytes and
// whether it is white space (isWhiteSpace). An ASCII byte is told apart
// inline, without decoding: a pass over the indentation of every line of a
// large file, or over the words of every changed line, pays for no call
// per byte.
struct SpaceChar {
  int64_t len = 1;
  bool space = false;
};

inline SpaceChar spaceCharAt(std::string_view s, int64_t i) {
  const auto b = static_cast<unsigned char>(s[static_cast<size_t>(i)]);
  if (b < 0x80)
    return {.len = 1, .space = b == ' ' || (b >= 0x09 && b <= 0x0D)};
  const Utf8Char c = decodeAt(s, i);
  return {.len = c.len, .space = isWhiteSpace(c.cp)};
}

// The simple (one to one) Unicode lower-case form of `s`. A text of bytes
// below 0x80 only has A-Z changed; in any other text each byte that is not
// part of valid UTF-8 becomes U+FFFD.
std::string lowerText(std::string_view s);

// Whether every byte of `s` is part of valid UTF-8.
bool isUtf8(std::string_view s);

// `s` with each byte that is not part of valid UTF-8 as U+FFFD, the rest
// as it is.
std::string replaceInvalid(std::string_view s);

// The simple lower-case mapping of one code point.
int32_t lowerChar(int32_t cp);

// `s` with A-Z lowered and nothing else changed.
std::string lowerAscii(std::string_view s);

// `s` in double quotes: \" and \\, \a \b \f \n \r \t \v, \xNN for other
// control characters and for bytes that are not valid UTF-8, \uNNNN (or
// \UNNNNNNNN) for other characters that are not printable, the rest as is.
std::string quote(std::string_view s);

// The code point `cp` as a character literal between single quotes: itself
// when printable, else \a, \b, \xNN for the other code points below 0x20
// and for 0x7F, \uNNNN or \UNNNNNNNN for the rest.
std::string charLiteral(int32_t cp);

}  // namespace skein
