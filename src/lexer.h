// The lexer and the unit splitter, the base of everything that knows
// Verilog. The lexer cuts source bytes into tokens one at a time (white space
// and, unless kept, comments dropped); the splitter groups tokens into
// statement and directive units, each keyed by a 64-bit FNV-1a hash of its
// token texts. Nothing here stores tokens: the scanner's only state is its
// position and line, so any unit can be scanned again from its first byte
// when its tokens are needed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace skein {

// How tokens are cut and compared: comments become tokens only with
// `keepComments`; with `ignoreCase` texts compare in their simple Unicode
// lower-case form (see lowerText). Neither rewrites any text.
struct ScanOptions {
  bool keepComments = false;
  bool ignoreCase = false;
};

// One token. `text` views the source span [off, end) in almost every case; a
// line comment views its span without trailing white space, and a byte of
// 0x80 and above views a constant two-byte Latin-1 re-encoding. `line` is
// the 1-based line on which the token ends (only strings and block comments
// span lines). Tokens are transient: the scan hands out one at a time.
struct Token {
  std::string_view text{};
  int64_t line = 0;
  int64_t off = 0;
  int64_t end = 0;
};

// A cursor over one source. Start it at any token boundary with the line
// number there; `err` is set when the scan stops on an unterminated string
// ("line N: unterminated string", N the line reached at the end of input) or
// block comment ("line N: unterminated block comment", N the line it opened
// on). Views `src`, which must outlive it and every token it gives.
struct Lexer {
  std::string_view src{};
  bool keepComments = false;
  int64_t pos = 0;
  int64_t line = 1;
  std::optional<Error> err{};
};

// The next token into `t`: false at the end of input or on an error (then
// lx.err is set). Linear in the bytes passed over.
bool nextToken(Lexer& lx, Token& t);

// FNV-1a, the unit key: the bytes of every token text, each text followed by
// the byte 0xFF so that token boundaries count.
inline constexpr uint64_t fnvBasis = 0xcbf29ce484222325ULL;
inline constexpr uint64_t fnvPrime = 0x100000001b3ULL;

constexpr uint64_t fnvText(uint64_t h, std::string_view text) {
  for (char c : text) {
    h = (h ^ static_cast<unsigned char>(c)) * fnvPrime;
  }
  return (h ^ 0xFFu) * fnvPrime;
}

// fnvText over `text` as it compares under `opt`: lower-cased with
// ignoreCase, without building a lowered copy unless the text holds a byte
// of 0x80 or above.
uint64_t hashToken(uint64_t h, std::string_view text, const ScanOptions& opt);

// `text` as it compares under `opt` (a copy only where case is ignored).
std::string comparedText(std::string_view text, const ScanOptions& opt);

// The keywords that shape blocks and statements, classified once per token
// so the splitter and the checks compare no texts. BlockEnd is any other
// keyword that closes a construct of its own (end, endcase, join, ...).
enum class Keyword : uint8_t {
  None,
  Module,  // also macromodule
  Primitive,
  Specify,
  EndModule,
  EndPrimitive,
  EndSpecify,
  BlockEnd,
};
Keyword keywordOf(std::string_view text, const ScanOptions& opt);

// One unit: a directive line, or a statement up to and including ";",
// "endmodule" or "endspecify" outside brackets (or its 401st token).
// Two units are equal exactly when their keys are equal. `off` is the first
// byte of its first token, where a scan for its tokens may start. For a
// plain-text unit `off` is the line's first byte and both lines are the
// line's number.
struct Unit {
  uint64_t key = 0;
  int64_t off = 0;
  uint32_t startLine = 0;  // the line of its first token
  uint32_t endLine = 0;    // the line of its last token
};

// Groups tokens into units as they come. `feed` answers whether token `t`
// starts a new unit; after it the token belongs to the current unit. A
// statement unit ends with its terminator, so the next token starts the
// next unit; a directive unit ends with its line. Depth starts at 0 for
// every unit, also after a cut at 401 tokens.
struct UnitSplitter {
  bool open = false;
  bool directive = false;
  int64_t startLine = 0;
  int64_t depth = 0;
  int64_t count = 0;
};
bool feed(UnitSplitter& s, const Token& t, Keyword kw);

// Statement units end after this many tokens at the latest.
inline constexpr int64_t unitTokenLimit = 401;

}  // namespace skein
