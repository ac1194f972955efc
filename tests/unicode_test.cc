#include "unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace skein {
namespace {

using namespace std::literals;

TEST(Unicode, DecodeAt) {
  struct Case {
    std::string_view s;
    int64_t i;
    int32_t cp;
    int64_t len;
  };
  const Case cases[] = {
      {"a", 0, 'a', 1},
      {"\0"sv, 0, 0, 1},
      {"\x7F", 0, 0x7F, 1},
      {"\xC2\x80", 0, 0x80, 2},
      {"\xC3\xA9", 0, 0xE9, 2},
      {"\xDF\xBF", 0, 0x7FF, 2},
      {"\xE0\xA0\x80", 0, 0x800, 3},
      {"\xE2\x82\xAC", 0, 0x20AC, 3},
      {"\xEF\xBF\xBF", 0, 0xFFFF, 3},
      {"\xF0\x90\x80\x80", 0, 0x10000, 4},
      {"\xF4\x8F\xBF\xBF", 0, 0x10FFFF, 4},
      // Decoding starts at byte i and stops at the end of the view.
      {"x\xC3\xA9y", 1, 0xE9, 2},
      {"x\xC3\xA9y", 2, -1, 1},  // a continuation byte on its own
      {"x\xC3\xA9y", 3, 'y', 1},
      {"\xC3", 0, -1, 1},              // truncated at the end
      {"\xE2\x82", 0, -1, 1},          // truncated at the end
      {"\xE2\x82x", 0, -1, 1},         // cut short by another character
      {"\xC3\xC3\xA9", 0, -1, 1},      // a lead byte where one continues
      {"\xC0\x80", 0, -1, 1},          // overlong NUL
      {"\xC1\xBF", 0, -1, 1},          // overlong
      {"\xE0\x9F\xBF", 0, -1, 1},      // overlong
      {"\xF0\x8F\xBF\xBF", 0, -1, 1},  // overlong
      {"\xED\xA0\x80", 0, -1, 1},      // surrogate
      {"\xED\xBF\xBF", 0, -1, 1},      // surrogate
      {"\xF4\x90\x80\x80", 0, -1, 1},  // past U+10FFFF
      {"\xF8\x88\x80\x80\x80", 0, -1, 1},
      {"\xFF", 0, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.s)) + " at " +
                 std::to_string(c.i));
    const Utf8Char got = decodeAt(c.s, c.i);
    EXPECT_EQ(got.cp, c.cp);
    EXPECT_EQ(got.len, c.len);
  }
}

// Each invalid byte, and only such a byte, turns the text invalid and is
// replaced by U+FFFD on its own; valid characters, NUL included, stay.
TEST(Unicode, ValidAndReplaced) {
  struct Case {
    std::string_view s;
    bool valid;
    std::string_view replaced;
  };
  const Case cases[] = {
      {"", true, ""},
      {"abc\0"sv, true, "abc\0"sv},
      {"\xC3\xA9 \xF0\x90\x80\x80", true, "\xC3\xA9 \xF0\x90\x80\x80"},
      {"a\xFF"
       "b",
       false,
       "a\xEF\xBF\xBD"
       "b"},
      {"\xC3", false, "\xEF\xBF\xBD"},
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xC3\xC3\xA9", false, "\xEF\xBF\xBD\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.s)));
    EXPECT_EQ(isUtf8(c.s), c.valid);
    EXPECT_EQ(replaceInvalid(c.s), c.replaced);
  }
}

// Exactly the White_Space characters, over every code point.
TEST(Unicode, IsWhiteSpace) {
  const int32_t white[] = {
      0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
      0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
      0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (int32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    const bool want =
        std::find(std::begin(white), std::end(white), cp) != std::end(white);
    ASSERT_EQ(isWhiteSpace(cp), want) << std::hex << cp;
  }
  EXPECT_FALSE(isWhiteSpace(-1));
}

TEST(Unicode, LowerText) {
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  const Case cases[] = {
      {"", ""},
      {"ABC_x9", "abc_x9"},
      {"abc", "abc"},
      {"@AZ[`az{", "@az[`az{"},  // the neighbours of A-Z stay
      {"A\0B"sv, "a\0b"sv},
      {"\"\xC3\x89T\xC3\xA9\"", "\"\xC3\xA9t\xC3\xA9\""},  // "ÉTé"
      {"\xC3\x83", "\xC3\xA3"},                            // Ã -> ã
      {"K\xC3\x89", "k\xC3\xA9"},  // ASCII lowered in a Unicode text too
      {"\xCE\xA3", "\xCF\x83"},    // Σ maps simply to σ, never to ς
      {"\xC4\xB0", "i"},           // İ maps simply to i alone
      {"\xC7\x85", "\xC7\x86"},    // title case ǅ -> ǆ
      {"\xE2\x84\xAA", "k"},       // Kelvin sign
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // Deseret, beyond U+FFFF
      {"\xE2\x82\xAC\xC2\xA0", "\xE2\x82\xAC\xC2\xA0"},  // no case: as is
      // Each byte outside valid UTF-8 becomes U+FFFD.
      {"\"A\xFF\"", "\"a\xEF\xBF\xBD\""},
      {"\xC3", "\xEF\xBF\xBD"},
      {"\xE2\x82X", "\xEF\xBF\xBD\xEF\xBF\xBDx"},
      {"\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(lowerText(c.text), c.want);
  }
}

TEST(Unicode, CharLiteral) {
  struct Case {
    int32_t cp;
    std::string_view want;
  };
  const Case cases[] = {
      {'a', "'a'"},
      {' ', "' '"},
      {'`', "'`'"},
      {'"', "'\"'"},
      {'\'', "'''"},
      {'\\', "'\\'"},
      // Of the controls only alert and backspace have names here.
      {0x00, "'\\x00'"},
      {0x07, "'\\a'"},
      {0x08, "'\\b'"},
      {0x09, "'\\x09'"},
      {0x0A, "'\\x0a'"},
      {0x0D, "'\\x0d'"},
      {0x1F, "'\\x1f'"},
      {0x7F, "'\\x7f'"},
      // C1 controls and other characters that are not printable take \u.
      {0x80, "'\\u0080'"},
      {0x9F, "'\\u009f'"},
      {0xA0, "'\\u00a0'"},
      {0xAD, "'\\u00ad'"},
      {0x200B, "'\\u200b'"},
      {0x3000, "'\\u3000'"},
      {0xFFFF, "'\\uffff'"},
      // Beyond U+FFFF four digits cannot name the code point.
      {0xE0001, "'\\U000e0001'"},
      {0x10FFFF, "'\\U0010ffff'"},
      // Letters, marks and symbols are shown as themselves.
      {0xA1, "'\xC2\xA1'"},
      {0xE9, "'\xC3\xA9'"},
      {0xFF, "'\xC3\xBF'"},
      {0x13B, "'\xC4\xBB'"},  // its last byte is the byte of ';'
      {0x301, "'\xCC\x81'"},
      {0x20AC, "'\xE2\x82\xAC'"},
      {0x1F600, "'\xF0\x9F\x98\x80'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cp);
    EXPECT_EQ(charLiteral(c.cp), c.want);
  }
}

}  // namespace
}  // namespace skein
