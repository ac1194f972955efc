#include "unicode.h"

#include <utf8proc.h>

#include <algorithm>

namespace skein {
namespace {

constexpr int32_t replacementChar = 0xFFFD;

bool hasHighByte(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x80;
  });
}

void appendHex(std::string& q, std::string_view prefix, uint32_t v,
               int digits) {
  constexpr std::string_view hex = "0123456789abcdef";
  q += prefix;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    q += hex[(v >> shift) & 0xF];
  }
}

// The escape of a code point that is not shown as itself. Quoted texts name
// every control character from alert to carriage return; character literals
// name only alert and backspace. C1 controls (U+0080 to U+009F) take the \u
// form: \x80 would read as a stray byte of invalid UTF-8.
void appendEscape(std::string& out, int32_t cp, bool nameControls) {
  // U+0007 to U+000D in order: alert to carriage return.
  constexpr std::string_view named[] = {"\\a", "\\b", "\\t", "\\n",
                                        "\\v", "\\f", "\\r"};
  const bool isNamed =
      nameControls ? (cp >= '\a' && cp <= '\r') : (cp == '\a' || cp == '\b');
  if (isNamed) {
    out += named[cp - '\a'];
  } else if (cp < 0x20 || cp == 0x7F) {
    appendHex(out, "\\x", static_cast<uint32_t>(cp), 2);
  } else if (cp < 0x10000) {
    appendHex(out, "\\u", static_cast<uint32_t>(cp), 4);
  } else {
    appendHex(out, "\\U", static_cast<uint32_t>(cp), 8);
  }
}

}  // namespace

Utf8Char decodeAt(std::string_view s, int64_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    return {.cp = b, .len = 1};
  }
  utf8proc_int32_t cp = -1;
  const utf8proc_ssize_t n =
      utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                       static_cast<utf8proc_ssize_t>(std::ssize(s) - i), &cp);
  if (n <= 0 || cp < 0) {
    return {};
  }
  return {.cp = cp, .len = n};
}

bool isWhiteSpace(int32_t cp) {
  // ASCII holds no separator but the space: most text is told apart here,
  // without a lookup.
  if (cp >= 0 && cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
  if (cp == 0x85) return true;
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

namespace {

// Shown as itself in quoted texts: letters, marks, numbers, punctuation,
// symbols and the ASCII space. All other spaces, format and private-use
// characters and unassigned code points are not.
bool isPrintable(int32_t cp) {
  if (cp == ' ') return true;
  if (cp < 0) return false;
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC:
    case UTF8PROC_CATEGORY_PD:
    case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE:
    case UTF8PROC_CATEGORY_PI:
    case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM:
    case UTF8PROC_CATEGORY_SC:
    case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO:
      return true;
    default:
      return false;
  }
}

void appendUtf8(std::string& out, int32_t cp) {
  utf8proc_uint8_t buf[4];
  const utf8proc_ssize_t n = utf8proc_encode_char(cp, buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

}  // namespace

int32_t lowerChar(int32_t cp) { return utf8proc_tolower(cp); }

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string lowerText(std::string_view s) {
  if (!hasHighByte(s)) {
    return lowerAscii(s);
  }
  std::string out;
  out.reserve(s.size() + 8);
  for (int64_t i = 0; i < std::ssize(s);) {
    const Utf8Char c = decodeAt(s, i);
    appendUtf8(out, c.cp < 0 ? replacementChar : utf8proc_tolower(c.cp));
    i += c.len;
  }
  return out;
}

bool isUtf8(std::string_view s) {
  for (int64_t i = 0; i < std::ssize(s);) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;  // most texts are ASCII: no call for those bytes
      continue;
    }
    const Utf8Char c = decodeAt(s, i);
    if (c.cp < 0) return false;
    i += c.len;
  }
  return true;
}

std::string replaceInvalid(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (int64_t i = 0; i < std::ssize(s);) {
    const Utf8Char c = decodeAt(s, i);
    if (c.cp < 0) {
      appendUtf8(out, replacementChar);
    } else {
      out.append(s.substr(static_cast<size_t>(i), static_cast<size_t>(c.len)));
    }
    i += c.len;
  }
  return out;
}

std::string quote(std::string_view s) {
  std::string q = "\"";
  for (int64_t i = 0; i < std::ssize(s);) {
    const Utf8Char c = decodeAt(s, i);
    if (c.cp < 0) {
      appendHex(q, "\\x", static_cast<unsigned char>(s[i]), 2);
    } else if (c.cp == '"' || c.cp == '\\') {
      q += '\\';
      q += static_cast<char>(c.cp);
    } else if (isPrintable(c.cp)) {
      q += s.substr(static_cast<size_t>(i), static_cast<size_t>(c.len));
    } else {
      appendEscape(q, c.cp, true);
    }
    i += c.len;
  }
  q += '"';
  return q;
}

std::string charLiteral(int32_t cp) {
  std::string out = "'";
  if (isPrintable(cp)) {
    appendUtf8(out, cp);
  } else {
    appendEscape(out, cp, false);
  }
  out += '\'';
  return out;
}

}  // namespace skein
