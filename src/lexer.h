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
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "result.h"
#include "unit.h"

namespace skein {

// How tokens are cut and compared: comments become tokens only with
// `keepComments`; with `ignoreCase` texts compare in their simple Unicode
// lower-case form (see lowerText). None of them rewrites any text.
//
// `rtl` reads the source as hand-written Verilog and SystemVerilog: tool
// pragma comments (see isPragma) become tokens and compare by their words;
// an unsized based literal ('hFF) is one token, and a based literal
// compares with its base and digits in lower case; every end keyword ends
// a unit, taking a following ": label" with it; a `define continued with
// '\' and a macro call whose brackets run on over lines stay one directive
// unit; a macro call at the start of a statement, after nothing but
// comments, ends with its line as a directive does; a brace block at
// statement level ("constraint c { ... }") ends a unit with its '}' (see
// UnitSplitter); the checks know the language (see check.h).
//
// `contentCuts` cuts long statements where their content says instead of
// every 401 tokens (see UnitSplitter). `rtl` implies it: read both through
// scanModeOf, never alone.
//
// `pragmas` adds prefixes to those isPragma knows (rtl only). It views the
// caller's strings, which must outlive every scan and lexer made from it.
struct ScanOptions {
  bool keepComments = false;
  bool ignoreCase = false;
  bool rtl = false;
  bool contentCuts = false;
  std::span<const std::string> pragmas{};
};

// How a scan reads its tokens, fixed for the whole scan: Plain, Cuts (cut
// by content, nothing else of rtl) or Rtl (which cuts by content too: its
// units follow the code, and a list item changed alone must stay a unit of
// its own there as well). The per-token stages (keywordOfAs, feedAs,
// hashTokenAs, checkTokenAs) exist in one instance for each mode, which
// knows at compile time what its mode asks, so a plain scan of a large
// netlist carries no test for the others. scanModeOf is the one place
// where the options pick the mode, and withScanMode the one place where
// the mode picks the instances.
enum class ScanMode : uint8_t { Plain, Cuts, Rtl };

constexpr ScanMode scanModeOf(const ScanOptions& opt) {
  if (opt.rtl) return ScanMode::Rtl;
  return opt.contentCuts ? ScanMode::Cuts : ScanMode::Plain;
}

// fn(std::integral_constant<ScanMode, M>{}) for M = scanModeOf(opt): the
// instance of a scan for the options' mode.
template <typename Fn>
decltype(auto) withScanMode(const ScanOptions& opt, Fn&& fn) {
  switch (scanModeOf(opt)) {
    case ScanMode::Rtl:
      return fn(std::integral_constant<ScanMode, ScanMode::Rtl>{});
    case ScanMode::Cuts:
      return fn(std::integral_constant<ScanMode, ScanMode::Cuts>{});
    case ScanMode::Plain:
      break;
  }
  return fn(std::integral_constant<ScanMode, ScanMode::Plain>{});
}

// Whether statements are cut by content: under contentCuts, and always
// under rtl.
constexpr bool cutsByContent(const ScanOptions& opt) {
  return scanModeOf(opt) != ScanMode::Plain;
}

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
  bool rtl = false;  // ScanOptions::rtl: pragmas and unsized literals
  std::span<const std::string> pragmas{};  // ScanOptions::pragmas
  int64_t pos = 0;
  int64_t line = 1;
  std::optional<Error> err{};
};

// The next token into `t`: false at the end of input or on an error (then
// lx.err is set). Linear in the bytes passed over.
bool nextToken(Lexer& lx, Token& t);

// Where a lexer stands: the next byte to read and the line of that byte.
struct LexAt {
  int64_t pos = 0;
  int64_t line = 1;
};

// nextToken from `at` instead of lx.pos and lx.line, which it neither reads
// nor writes: `at` moves past the token as they would. For a loop that
// keeps where it stands in locals of its own, which the compiler can then
// hold in registers from one token to the next (a Lexer's fields stay in
// memory wherever its address is taken).
bool nextTokenAt(Lexer& lx, LexAt& at, Token& t);

// A cursor over `src` from its start, cutting tokens as `opt` says.
Lexer lexerFor(std::string_view src, const ScanOptions& opt);

// Whether a comment (its whole text, "//..." or "/*...*/") is a tool
// pragma: its first word is one of the prefixes that synthesis, simulation
// and lint tools read directives from (synthesis, pragma, synopsys,
// verilator, vcs, ...) or one of `extra`, in any case, and a directive
// follows it. Written in lower case, a prefix takes any further word as its
// directive ("// synthesis translate_off", "/* synopsys full_case */");
// written otherwise ("// Verilator lint_off WIDTH", "// VCS coverage off"),
// only a next word that holds a '_' or is followed by "on" or "off" (in any
// case), so that prose such as "// Synthesis of this block is slow" stays a
// comment. Case is that of A-Z, and of Unicode simple lower case for a word
// with other letters. Words are separated by ASCII white space.
bool isPragma(std::string_view comment, std::span<const std::string> extra);

// Whether a token text is the one byte `c` (cheaper than comparing with a
// one-byte string, which the compiler does not always inline).
constexpr bool isByte(std::string_view text, char c) {
  return text.size() == 1 && text[0] == c;
}

// Whether a token text is a comment.
constexpr bool isComment(std::string_view text) {
  return text.size() >= 2 && text[0] == '/' &&
         (text[1] == '/' || text[1] == '*');
}

// FNV-1a, the unit key: the bytes of every token text, each text followed by
// the byte 0xFF so that token boundaries count (as a hint: a string, an
// escaped name or a comment may hold 0xFF itself).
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
// of 0x80 or above. Under rtl a based literal's base and digits compare in
// lower case and a comment compares as its kind ("//" or "/*") and its
// words (the white space between and around them does not count), a
// pragma's first word, its prefix, in lower case.
uint64_t hashToken(uint64_t h, std::string_view text, const ScanOptions& opt);

// `text` as it compares under `opt` (a copy only where case is ignored).
std::string comparedText(std::string_view text, const ScanOptions& opt);

// Whether two token texts compare equal under `opt`: comparedText(x) ==
// comparedText(y), without copies unless one of them has an rtl form (see
// hashToken) or, with ignoreCase, holds a byte of 0x80 or above.
bool sameText(std::string_view x, std::string_view y, const ScanOptions& opt);

// The keywords that shape blocks and statements, classified once per token
// so the splitter and the checks compare no texts. BlockEnd is any other
// keyword that closes a construct of its own (end, endcase, join, ...).
// The classes after BlockEnd are given only under ScanOptions::rtl, where
// the six SystemVerilog blocks below open and close like a module and
// every reserved word of Verilog-2005 and SystemVerilog is known.
enum class Keyword : uint8_t {
  None,
  Module,  // also macromodule
  Primitive,
  Specify,
  EndModule,
  EndPrimitive,
  EndSpecify,
  BlockEnd,
  Interface,
  Package,
  Program,
  Class,
  Checker,
  Configuration,
  EndInterface,
  EndPackage,
  EndProgram,
  EndClass,
  EndChecker,
  EndConfiguration,
  Virtual,   // "virtual interface" declares a handle, not a block
  Typedef,   // "typedef class c;" declares a name, not a block
  Gate,      // a gate primitive (and, nand, buf, ...): starts an instance
  Reserved,  // any other reserved word
};
Keyword keywordOf(std::string_view text, const ScanOptions& opt);

// Whether kw closes a block or a construct (BlockEnd, EndModule, ...).
bool isEndKeyword(Keyword kw);

// Under rtl, where the last tokens stand after an end keyword: "end"
// (Keyword), "end :" (Colon), "end : label" (Label). The splitter keeps
// ": label" in the unit that the end keyword ended; the checks let an end
// keyword or the end of the file follow it without a ';'.
enum class AfterEnd : uint8_t { None, Keyword, Colon, Label };

// The line where token `t` starts: its own line less the line feeds inside
// it (only a block comment or a string literal holds any).
inline int64_t tokenFirstLine(const Token& t) {
  if (t.end - t.off < 2 || (t.text[0] != '/' && t.text[0] != '"')) {
    return t.line;
  }
  int64_t feeds = 0;
  for (char c : t.text) feeds += c == '\n';
  return t.line - feeds;
}

// Groups tokens into units as they come. `feed` answers whether token `t`
// starts a new unit; after it the token belongs to the current unit. A
// statement unit ends with its terminator, so the next token starts the
// next unit; a directive unit ends with its line. Depth starts at 0 for
// every unit, also after a cut at 401 tokens.
//
// With contentCuts (or rtl), a statement that has reached contentCutMinimum
// tokens is also cut after a "," at bracket depth 0 or 1 when the key of the
// item before that comma (its tokens since the previous such comma) picks
// it, about one comma in eight. Whether a comma cuts thus depends on the
// item before it alone, so inserting or deleting one item of a long list
// changes one unit and leaves every other cut where it was. Such a unit is
// a piece of its statement: `piece` is set when the unit `feed` starts
// continues the statement before it (also when that same token ends it, as
// a ';' right after the cut does), and depth goes on across the cut. The
// 401-token cut stays as the bound for statements without such commas.
//
// With rtl, units also follow the shape of the code inside a statement.
// Such a unit is `inner`: `feed` sets the flag when the unit it starts was
// cut inside a statement that goes on with its depth and counts, so that
// every cut the statement has without these stays where it was (a ';' at
// depth 0 ends a macro line too).
// - A macro call (any grave accent word) that stands where the unit holds
//   nothing but comments so far, at depth 0 and not in a piece, makes the
//   rest of the unit a macro line: it ends with its line, unless the line
//   ends in '\' or leaves brackets open, as a directive unit does. A pragma
//   before a run of macro calls, one a line, then leaves each call a unit
//   of its own instead of taking them all up to the next ';'.
// - A '}' that brings depth back to 0 and closed a '{' opened at depth 0
//   that holds a ';' at its own level (a constraint, a coverpoint's bins)
//   ends the unit, unless the next token is ';' or ','. A '{' after the
//   words struct or union at depth 0 opens no such block, so a typedef of
//   a struct stays one unit with its name; a concatenation ("{a, b}")
//   holds no ';' and never ends one.
// The checks see statements without these cuts (see startsStatement).
struct UnitSplitter {
  ScanOptions opt{};
  bool open = false;
  bool directive = false;
  bool piece = false;
  bool goesOn = false;   // the unit was cut by content: the next is a piece
  bool inner = false;    // rtl: the unit was cut inside its statement
  int64_t lastLine = 0;  // line of its last token so far
  int64_t depth = 0;
  int64_t count = 0;           // tokens in the unit, as if it had no inner cuts
  int64_t statementCount = 0;  // tokens in the statement (contentCuts)
  uint64_t itemKey = 0;        // key of the list item so far (contentCuts)
  bool continued = false;      // rtl: the last token was a '\' line end
  bool bare = false;           // rtl: the unit holds only comments so far
  bool macroLine = false;      // rtl: the unit is a macro line in its statement
  bool typeWord = false;       // rtl: struct or union passed at depth 0
  AfterEnd afterEnd = AfterEnd::None;  // rtl: how far an end's label has come
  int brace = 0;  // rtl: 1 in a '{' opened at depth 0, 2 once it holds a ';'
  bool blockClosed = false;  // rtl: the last token closed a brace block
};
bool feed(UnitSplitter& s, const Token& t, Keyword kw);

// Whether the next token starts a unit afresh, whatever it is: nothing of
// the unit before, of its statement or of an end keyword's label goes on
// (every field but these is set anew when such a unit starts).
inline bool standsBetweenUnits(const UnitSplitter& s) {
  return !s.open && !s.goesOn && s.afterEnd == AfterEnd::None;
}

// Whether the unit that `feed` has just started (it returned true) starts
// a statement as the checks see them: neither a piece nor an inner unit.
// Inner units leave these starts as they would be without them.
inline bool startsStatement(const UnitSplitter& s) {
  return !s.piece && !s.inner;
}

// feed, keywordOf and hashToken in the instance of mode M, which reads
// rtl and contentCuts from M, not from the options (the other options
// still count). feed, keywordOf and hashToken call the instance of their
// options' mode (the splitter's own for feed).
template <ScanMode M>
bool feedAs(UnitSplitter& s, const Token& t, Keyword kw);
template <ScanMode M>
Keyword keywordOfFullyAs(std::string_view text, const ScanOptions& opt);
template <ScanMode M>
uint64_t hashTokenFullyAs(uint64_t h, std::string_view text,
                          const ScanOptions& opt);

// hashTokenFullyAs, the plain hash of the bytes inline where neither rtl
// nor ignoreCase asks for another form: a call for each token of a netlist
// would cost about as much as the hash.
template <ScanMode M>
[[gnu::always_inline]] inline uint64_t hashTokenAs(uint64_t h,
                                                   std::string_view text,
                                                   const ScanOptions& opt) {
  if (M != ScanMode::Rtl && !opt.ignoreCase) return fnvText(h, text);
  return hashTokenFullyAs<M>(h, text, opt);
}

// What a word must be to be a keyword in mode M: its first byte (A-Z
// folded under ignoreCase) one of `letters` (a bit for each of a to z) and
// its length in [shortest, longest]. lexer.cc holds these to its table of
// words at compile time.
struct KeywordShape {
  uint32_t letters = 0;
  size_t shortest = 0;
  size_t longest = 0;
};
template <ScanMode M>
inline constexpr KeywordShape keywordShape =
    M == ScanMode::Rtl
        ? KeywordShape{.letters = 0xFEFBFF, .shortest = 2, .longest = 19}
        : KeywordShape{.letters = 0x49210, .shortest = 3, .longest = 12};

// keywordOfFullyAs, but inline where keywordShape settles it: nearly every
// token of a netlist (punctuation, and names such as n123 or U45) is no
// keyword by its first byte or length, and a call for each would cost
// more than the test.
template <ScanMode M>
[[gnu::always_inline]] inline Keyword keywordOfAs(std::string_view text,
                                                  const ScanOptions& opt) {
  constexpr KeywordShape shape = keywordShape<M>;
  if (text.size() < shape.shortest || text.size() > shape.longest) {
    return Keyword::None;
  }
  unsigned c = static_cast<unsigned char>(text[0]);
  if (opt.ignoreCase && c >= 'A' && c <= 'Z') c += 'a' - 'A';
  c -= 'a';
  if (c >= 26 || ((shape.letters >> c) & 1) == 0) return Keyword::None;
  return keywordOfFullyAs<M>(text, opt);
}

// Statement units end after this many tokens at the latest.
inline constexpr int64_t unitTokenLimit = 401;

// Statements shorter than this are never cut by content: they stay one
// unit, as without contentCuts.
inline constexpr int64_t contentCutMinimum = 64;

}  // namespace skein
