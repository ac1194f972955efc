// The lexer and the unit splitter: the only code besides the structural
// checks that knows Verilog. tokenize cuts source bytes into tokens (white
// space and, unless kept, comments dropped); splitUnits groups tokens into
// statement and directive units keyed by a 64-bit FNV-1a hash of their texts.
//
// The scanner's only state is its position and line, so a scan may restart
// at any token boundary.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "result.h"

namespace skein {

// One token. `text` views the source span [off, end) in almost every case;
// a trimmed line comment views a prefix of it, a byte of 0x80 and above views
// a constant two-byte Latin-1 re-encoding, and a text lower-cased by the
// driver views storage the File owns. `line` is the 1-based line on which
// the token ends (only strings and block comments span lines).
struct tok {
  std::string_view text{};
  int64_t line = 0;
  int64_t off = 0;
  int64_t end = 0;
};

// One comparison unit: tokens [TokStart, TokEnd) of a file, or for a text
// unit one line (TokStart = TokEnd = 0, Tokens = 1). Two units are equal
// exactly when their keys are equal.
struct Unit {
  uint64_t key = 0;
  int64_t StartLine = 0;
  int64_t EndLine = 0;
  int64_t Tokens = 0;
  int64_t TokStart = 0;
  int64_t TokEnd = 0;
};

inline constexpr uint64_t fnvBasis = 0xcbf29ce484222325ULL;
inline constexpr uint64_t fnvPrime = 0x100000001b3ULL;

// Continues the FNV-1a hash `h` over the bytes of `text` and then one byte
// 0xFF, which keeps token boundaries in the key.
constexpr uint64_t fnvText(uint64_t h, std::string_view text) {
  for (char c : text) {
    h = (h ^ static_cast<unsigned char>(c)) * fnvPrime;
  }
  return (h ^ 0xFFu) * fnvPrime;
}

// Unicode White_Space: U+0009 to U+000D, U+0085 and the separator
// categories Zs, Zl and Zp (utf8proc has no such property of its own).
// False for a negative value, which decoders use for an invalid byte.
bool isWhiteSpace(int32_t cp);

bool isIdentStart(unsigned char c);
bool isIdentChar(unsigned char c);

// Cuts `src` into tokens in one linear pass. Comments become tokens only
// with `keepComments`. Fails only on an unterminated string ("line N:
// unterminated string", N the line reached at the end of input) or block
// comment ("line N: unterminated block comment", N the line it opened on),
// never naming the file, and then returns no tokens. Token texts view `src`
// or constant storage; `src` must outlive them.
Result<std::vector<tok>> tokenize(std::string_view src, bool keepComments);

// Groups `toks` into units covering them in order without gaps: a directive
// unit (first token begins with '`', runs to the end of that line) or a
// statement unit (ends after ";", "endmodule" or "endspecify" at bracket
// depth 0, or after its 401st token). Linear in the number of tokens.
std::vector<Unit> splitUnits(const std::vector<tok>& toks);

// FNV-1a of the token texts, each followed by the byte 0xFF.
uint64_t hashTokens(std::span<const tok> run);

// The line of the run's last token, or `def` for an empty run.
int64_t lastLine(std::span<const tok> run, int64_t def);

}  // namespace skein
