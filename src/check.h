// Structural checks on one file: bracket balance, stray characters,
// module/primitive/specify nesting and statements that seem to lack their
// ";". They only report; they never change anything and never fail. The
// checker is fed one token at a time by the scan that also builds the units,
// so checking costs no pass of its own; the driver decides what the findings
// mean (warn, stop, or fall back to plain text).
//
// Under ScanOptions::rtl the checks know hand-written Verilog and
// SystemVerilog: the two-instances test asks for words that can name a type
// and an instance (no reserved word, number or '$'); no ';' is due before an
// end keyword after another end keyword (and its label), after a directive
// line, after a '}' in a class or in an empty specify block; a macro call
// on the line after a statement-level brace block ("constraint c { ... }")
// stands as a line of its own; a file may end in any end keyword;
// interface, package, program, class, checker and config blocks nest like
// modules, and a block keyword before "::" opens none; a grave accent that
// pastes or quotes in a `define's body is accepted, wherever the `define
// stands; what a `define's body opens or closes is never a finding, as it
// shows only where the macro is used; comments take no part in any of it. The
// branches of an `ifdef/`ifndef are checked each from the state where it
// opened, and the file goes on from the first branch's end: branches that leave
// different brackets or blocks open are a finding of their own.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lexer.h"

namespace skein {

enum class IssueKind : uint8_t {
  UnmatchedCloser,   // ')' without a matching '('
  CrossedCloser,     // ']' closes '(' opened on line N
  UnclosedBracket,   // '(' is never closed
  UnexpectedChar,    // unexpected character 'c'
  StrayEnd,          // 'endmodule' without a preceding 'module'
  CrossedEnd,        // 'endmodule' closes 'primitive' opened on line N
  UnclosedBlock,     // 'module' opened here is never closed (...)
  MissingSemicolon,  // ';' expected before 'endmodule'
  Unterminated,      // statement is not terminated by ';' at end of file
  TwoInstances,      // possible missing ';' before 'x' (two instances ...)
  UnevenBranches,    // branches of the conditional opened on line N ...
};

// One finding, kept small because a broken file can hold one per byte; its
// text is made only when it is written. `a` and `b` hold the brackets or
// block kinds a message names (or the code point of an unexpected
// character), `at` the line a message names or, for TwoInstances, the
// offset of the token it names and `b` that token's length.
struct Issue {
  int64_t line = 0;
  IssueKind kind = IssueKind::Unterminated;
  int32_t a = 0;
  int32_t b = 0;
  int64_t at = 0;
};

// MSG alone, as issueText words it.
std::string findingMessage(const Issue& i, std::string_view src,
                           const ScanOptions& opt);

// "line N: MSG" for an issue of the file whose bytes are `src`, with a named
// token shown as it compares under `opt` (lower-cased under ignoreCase).
std::string issueText(const Issue& i, std::string_view src,
                      const ScanOptions& opt);

// The groups of findings, in the order they come: every bracket finding,
// then characters, then blocks, then the three statement tests one after the
// other. Count is no group: it counts them.
enum class CheckGroup : uint8_t {
  Brackets,
  Chars,
  Blocks,
  EndKeyword,
  LastStatement,
  Instances,
  Count,
};
inline constexpr int checkGroups = static_cast<int>(CheckGroup::Count);

// A group's place in the arrays kept per group.
constexpr size_t groupIndex(CheckGroup g) { return static_cast<size_t>(g); }

// Every group, in report order.
inline constexpr std::array<CheckGroup, checkGroups> allCheckGroups = [] {
  std::array<CheckGroup, checkGroups> all{};
  for (int g = 0; g < checkGroups; ++g) all[g] = static_cast<CheckGroup>(g);
  return all;
}();

// The group whose findings have this kind.
CheckGroup checkGroup(IssueKind k);

// A broken file can hold a finding per byte. Past this many findings in a
// group the checker stops keeping them and marks the group truncated; the
// driver then writes that group by checking the file again with a sink,
// so findings are written in order without all of them being held.
inline constexpr int64_t keptIssues = int64_t{1} << 16;

struct BracketOpen {
  char ch = '\0';
  int64_t line = 0;
};
// The kinds of block the checks follow. Those from Interface on are
// SystemVerilog's, which only rtl tells apart.
enum class BlockKind : uint8_t {
  Module,  // also macromodule
  Primitive,
  Specify,
  Interface,
  Package,
  Program,
  Class,
  Checker,
  Config,
};

// A block open, of kind `kind` since `line`. Under rtl, `macro` marks one
// that a `define's body opened: what a macro opens or closes only shows
// where the macro is used, which the checks cannot see.
struct BlockOpen {
  BlockKind kind = BlockKind::Module;
  bool macro = false;
  int64_t line = 0;
};

// Under rtl, one `ifdef or `ifndef being checked: the stack sizes where it
// opened, whether a branch has ended yet and what the first branch left
// open above those sizes. A branch that closes what was open before the
// conditional makes it `linear`: it is then checked as one run of tokens.
struct Conditional {
  int64_t line = 0;
  size_t brackets = 0;
  size_t blocks = 0;
  bool linear = false;
  bool branched = false;
  std::vector<BracketOpen> firstBrackets{};
  std::vector<BlockOpen> firstBlocks{};
};

// Under rtl: which block keywords the last word keeps from opening a block
// ("typedef": all, "virtual": an interface).
enum class SuppressOpen : uint8_t { None, Interface, All };

// The state of all checks over one file. Stacks grow by appending and are
// never searched, so any nesting depth is safe.
struct Checker {
  ScanOptions opt{};
  std::string_view src{};  // the file's bytes, for the bytes around a token
  // Indexed by groupIndex.
  std::array<std::vector<Issue>, checkGroups> found{};
  std::array<bool, checkGroups> truncated{};
  // When set, findings go here as they are made instead of being kept, and
  // only those of group `only` (when that is set).
  std::function<void(const Issue&)> sink{};
  std::optional<CheckGroup> only{};
  std::vector<BracketOpen> brackets{};
  std::vector<BlockOpen> blocks{};
  bool anyToken = false;
  std::string_view prevText{};  // the last token fed
  Keyword prevKeyword = Keyword::None;
  int64_t unitStartLine = 0;
  bool unitIsDirective = false;
  bool unitFresh = false;             // no token of the unit seen yet
  std::string_view unitFirst{};       // the unit's first token
  int64_t unitTokens = 0;             // tokens of the unit seen
  bool unitIsMacroStatement = false;  // rtl: "`TYPE name ...", no directive
  bool prevInDirective = false;       // the last token was in a directive unit
  int64_t prevLine = 0;               // the line of the last token fed
  // Under rtl, whether the '{' at the bottom of the bracket stack opened a
  // brace block (after a word or ')', as in "constraint c {"), not an
  // expression (after '=' or an apostrophe).
  bool braceBlock = false;
  // Under rtl, a `define's body: its line and the lines continued by a
  // '\' at their end, wherever the `define stands (also inside a statement).
  bool inDefine = false;
  bool defineContinued = false;  // the body's last line so far ends in '\'
  int64_t defineLine = 0;        // the body's last line so far
  AfterEnd afterEnd = AfterEnd::None;
  SuppressOpen suppressOpen = SuppressOpen::None;
  // Under rtl, how many entries at the bottom of `blocks` the last token
  // left as they were (entries above may have been replaced or dropped).
  size_t blocksKept = 0;
  bool openedInterface = false;  // the last token opened an interface
  bool openedBlock = false;      // the last token opened a block
  std::vector<Conditional> conditionals{};
  int64_t deepConditionals = 0;  // open past the depth followed
  // The two-instances test over the current unit: position in it, whether
  // its first three tokens qualify, whether it already gave its finding, the
  // depth so far and the last tokens kept (those at depth 0), with their
  // positions.
  int64_t pos = 0;
  bool candidate = false;
  bool reported = false;
  int64_t depth = 0;
  std::array<Token, 4> recent{};
  std::array<Keyword, 4> recentKeyword{};
  std::array<int64_t, 4> recentIndex{};
};

// Feeds token `t`, whose keyword class is `kw`; `startsUnit` says it opens
// a new unit.
void checkToken(Checker& c, const Token& t, Keyword kw, bool startsUnit);

// checkToken in the instance of mode M (see ScanMode), which reads rtl
// from M, not from c.opt: the plain and cut instances leave out every rtl
// test, which a scan of a large netlist would pay for on each token.
// Every check runs for every token here; checkTokenAs below gives the same
// findings and is what scans call.
template <ScanMode M>
void checkTokenFullyAs(Checker& c, const Token& t, Keyword kw, bool startsUnit);

// What a token of one ASCII character is to the checks.
enum class CharRole : uint8_t {
  Unexpected,  // a finding: no use in Verilog outside strings and comments
  Plain,       // accepted, and no bracket
  Opens,       // ( [ {
  Closes,      // ) ] }
};

// The only code points outside strings, comments and escaped identifiers
// that Verilog source has any use for, and the brackets among them.
inline constexpr std::array<CharRole, 128> charRoles = [] {
  std::array<CharRole, 128> t{};
  for (char c : std::string_view(";,.:?@#=+-*/%&|^~!<>'$_\\")) {
    t[static_cast<unsigned char>(c)] = CharRole::Plain;
  }
  for (int c = 0; c < 128; ++c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
        (c >= 'a' && c <= 'z')) {
      t[c] = CharRole::Plain;
    }
  }
  for (char c : std::string_view("([{")) {
    t[static_cast<unsigned char>(c)] = CharRole::Opens;
  }
  for (char c : std::string_view(")]}")) {
    t[static_cast<unsigned char>(c)] = CharRole::Closes;
  }
  return t;
}();

// For a token that is no keyword, past the third of its unit, in a scan
// outside rtl: does what checkTokenFullyAs does with it, where that is no
// more than following the brackets, and says so; false, having changed
// nothing, where the full checks must see it (a finding may be due, or the
// two-instances test keeps it). Most tokens of a netlist pass here: names
// and punctuation inside port lists.
[[gnu::always_inline]] inline bool passesQuietly(Checker& c, const Token& t) {
  const std::string_view s = t.text;
  const int64_t span = t.end - t.off;
  // The two-instances test follows the depth of a unit that qualifies,
  // and keeps the tokens that come at depth 0.
  const bool watched = c.candidate && !c.reported;
  if (s.size() > 1 && span > 1) return !watched || c.depth != 0;
  if (s.size() != 1 || span != 1) return false;
  const auto ch = static_cast<unsigned char>(s[0]);
  if (ch >= 128) return false;
  switch (charRoles[ch]) {
    case CharRole::Unexpected:
      return false;
    case CharRole::Plain:
      return !watched || c.depth != 0;
    case CharRole::Opens:
      if (watched && c.depth == 0) return false;
      if (watched) ++c.depth;
      c.brackets.push_back({static_cast<char>(ch), t.line});
      return true;
    case CharRole::Closes: {
      const char want = ch == ')' ? '(' : ch == ']' ? '[' : '{';
      if (c.brackets.empty() || c.brackets.back().ch != want ||
          !c.conditionals.empty() || (watched && c.depth == 0)) {
        return false;
      }
      if (watched) --c.depth;
      c.brackets.pop_back();
      return true;
    }
  }
  return false;
}

// checkTokenFullyAs, but outside rtl a token that passesQuietly costs no
// more than that: the checks need only the tokens that can open, close or
// end something, or begin a unit. Always inlined: a call for each token
// would cost more than the test.
template <ScanMode M>
[[gnu::always_inline]] inline void checkTokenAs(Checker& c, const Token& t,
                                                Keyword kw, bool startsUnit) {
  if constexpr (M != ScanMode::Rtl) {
    if (!startsUnit && !c.unitFresh && kw == Keyword::None && c.pos >= 3 &&
        passesQuietly(c, t)) {
      ++c.pos;
      c.anyToken = true;
      c.prevText = t.text;
      c.prevKeyword = kw;
      return;
    }
  }
  checkTokenFullyAs<M>(c, t, kw, startsUnit);
}

// Ends the checks and returns every finding kept, in report order (with a
// sink, none are kept and the rest go to the sink).
std::vector<Issue> finishChecks(Checker& c);

// Checks that start between two statements of a module without having
// seen the file before: outside rtl, what a scan of a file cut into pieces
// assumes where a piece starts. One module is open, on a line not known
// yet (0), no bracket is, and the last token was a ';'. Nothing else the
// checks keep outlives a statement's end: the next token starts a
// statement, which sets the rest afresh.
Checker checksBetweenStatements(const ScanOptions& opt, std::string_view src);

// Whether the checks in `c` stand as checksBetweenStatements assumes, but
// for the module's line: then, fed the same tokens from a token that
// starts a statement on, both find the same (with that line for the
// module's). Never under rtl or with a sink.
bool standsBetweenStatements(const Checker& c);

// `c`, standing between statements, goes on as `later`, checks that began
// as checksBetweenStatements and were fed the tokens that come next: c
// takes later's state, with the module's line where later could not know
// it, and later's findings after its own (up to keptIssues a group).
void goOnAs(Checker& c, Checker&& later);

// Whether an open block names where code stands: a module (or
// macromodule), interface, package, program, class or checker that no
// macro body opened. Primitive, specify and config blocks do not.
bool namesScope(const BlockOpen& b);

}  // namespace skein
