#include "check.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <type_traits>

#include "unicode.h"

namespace skein {
namespace {

// Each kind of block, in the order of BlockKind: the keyword classes that
// open and close it (a plain scan classifies only those of the first three
// kinds), their texts in messages, whether it is SystemVerilog's (which
// opens only where a declaration can stand, see opensHere) and whether it
// names where code stands (see namesScope).
struct BlockForm {
  BlockKind kind = BlockKind::Module;
  Keyword opens = Keyword::None;
  Keyword closes = Keyword::None;
  std::string_view open{};
  std::string_view close{};
  bool systemVerilog = false;
  bool namesScope = false;
};
constexpr BlockForm blockForms[] = {
    {.kind = BlockKind::Module,
     .opens = Keyword::Module,
     .closes = Keyword::EndModule,
     .open = "module",
     .close = "endmodule",
     .namesScope = true},
    {.kind = BlockKind::Primitive,
     .opens = Keyword::Primitive,
     .closes = Keyword::EndPrimitive,
     .open = "primitive",
     .close = "endprimitive"},
    {.kind = BlockKind::Specify,
     .opens = Keyword::Specify,
     .closes = Keyword::EndSpecify,
     .open = "specify",
     .close = "endspecify"},
    {.kind = BlockKind::Interface,
     .opens = Keyword::Interface,
     .closes = Keyword::EndInterface,
     .open = "interface",
     .close = "endinterface",
     .systemVerilog = true,
     .namesScope = true},
    {.kind = BlockKind::Package,
     .opens = Keyword::Package,
     .closes = Keyword::EndPackage,
     .open = "package",
     .close = "endpackage",
     .systemVerilog = true,
     .namesScope = true},
    {.kind = BlockKind::Program,
     .opens = Keyword::Program,
     .closes = Keyword::EndProgram,
     .open = "program",
     .close = "endprogram",
     .systemVerilog = true,
     .namesScope = true},
    {.kind = BlockKind::Class,
     .opens = Keyword::Class,
     .closes = Keyword::EndClass,
     .open = "class",
     .close = "endclass",
     .systemVerilog = true,
     .namesScope = true},
    {.kind = BlockKind::Checker,
     .opens = Keyword::Checker,
     .closes = Keyword::EndChecker,
     .open = "checker",
     .close = "endchecker",
     .systemVerilog = true,
     .namesScope = true},
    {.kind = BlockKind::Config,
     .opens = Keyword::Configuration,
     .closes = Keyword::EndConfiguration,
     .open = "config",
     .close = "endconfig",
     .systemVerilog = true},
};

// A row for every kind, each in its place, so a kind indexes its row.
static_assert(std::size(blockForms) ==
              static_cast<size_t>(BlockKind::Config) + 1);
static_assert([] {
  for (size_t k = 0; k < std::size(blockForms); ++k) {
    if (static_cast<size_t>(blockForms[k].kind) != k) return false;
  }
  return true;
}());

const BlockForm& formOf(BlockKind k) {
  return blockForms[static_cast<size_t>(k)];
}

// A block kind as an Issue holds it in `a` or `b`, and back.
int32_t code(BlockKind k) { return static_cast<int32_t>(k); }
const BlockForm& formOf(int32_t code) {
  return blockForms[static_cast<size_t>(code)];
}

// For each keyword class, the kind of block it opens and the kind it
// closes, if any: found by one look-up, as each keyword token asks.
struct KeywordBlocks {
  std::optional<BlockKind> opens{};
  std::optional<BlockKind> closes{};
};
constexpr size_t keywordClasses =
    size_t{std::numeric_limits<std::underlying_type_t<Keyword>>::max()} + 1;
constexpr std::array<KeywordBlocks, keywordClasses> keywordBlocks = [] {
  std::array<KeywordBlocks, keywordClasses> t{};
  for (const BlockForm& f : blockForms) {
    t[static_cast<size_t>(f.opens)].opens = f.kind;
    t[static_cast<size_t>(f.closes)].closes = f.kind;
  }
  return t;
}();

// The kind a keyword opens.
std::optional<BlockKind> opensBlock(Keyword kw) {
  return keywordBlocks[static_cast<size_t>(kw)].opens;
}

// The kind an end keyword closes.
std::optional<BlockKind> closesBlock(Keyword kw) {
  return keywordBlocks[static_cast<size_t>(kw)].closes;
}

// A keyword that closes a construct of its own may stand directly before an
// end keyword without a ';'; "endmodule" may not: two in a row mean one of
// them is stray.
bool mayPrecedeEnd(std::string_view text, Keyword kw) {
  return isByte(text, ';') || kw == Keyword::BlockEnd ||
         kw == Keyword::EndPrimitive || kw == Keyword::EndSpecify;
}

// The opener a one-byte closing bracket wants, or '\0'.
char openerOf(std::string_view text) {
  if (text.size() != 1) return '\0';
  switch (text[0]) {
    case ')':
      return '(';
    case ']':
      return '[';
    case '}':
      return '{';
    default:
      return '\0';
  }
}

bool isOpener(std::string_view text) {
  return text.size() == 1 &&
         (text[0] == '(' || text[0] == '[' || text[0] == '{');
}

// The first byte of a string, directive or escaped identifier is none of
// these, so keywords, identifiers, numbers and "$" are the words.
bool isWord(std::string_view text) {
  if (text.empty()) return false;
  const auto c = static_cast<unsigned char>(text[0]);
  return c == '_' || c == '$' || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isIdentifier(std::string_view text) {
  if (text.empty()) return false;
  const auto c = static_cast<unsigned char>(text[0]);
  return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Under rtl, the words that could begin an instance: a module, interface or
// gate name, then an instance name, never another reserved word, a number
// or a system task's '$'.
bool mayNameType(std::string_view text, Keyword kw) {
  return isIdentifier(text) && (kw == Keyword::None || kw == Keyword::Gate);
}
bool mayNameInstance(std::string_view text, Keyword kw) {
  return isIdentifier(text) && kw == Keyword::None;
}

// A header whose ports a first instance could follow if its ';' is missing.
bool opensHeader(Keyword kw) {
  return kw == Keyword::Module || kw == Keyword::Interface ||
         kw == Keyword::Program;
}

// The compiler directives proper; any other grave accent word is a macro.
bool isCompilerDirective(std::string_view text) {
  static constexpr std::string_view names[] = {
      "`begin_keywords",
      "`celldefine",
      "`default_decay_time",
      "`default_nettype",
      "`default_trireg_strength",
      "`define",
      "`delay_mode_distributed",
      "`delay_mode_path",
      "`delay_mode_unit",
      "`delay_mode_zero",
      "`else",
      "`elsif",
      "`end_keywords",
      "`endcelldefine",
      "`endif",
      "`ifdef",
      "`ifndef",
      "`include",
      "`line",
      "`nounconnected_drive",
      "`pragma",
      "`resetall",
      "`timescale",
      "`unconnected_drive",
      "`undef",
      "`undefineall",
  };
  return std::find(std::begin(names), std::end(names), text) != std::end(names);
}

bool acceptedChar(int32_t c) {
  return c >= 0 && c < 128 && charRoles[c] != CharRole::Unexpected;
}

std::string quoted(std::string_view s) {
  std::string out = "'";
  out += s;
  out += '\'';
  return out;
}

std::string quotedChar(int32_t c) { return quoted(std::string(1, char(c))); }

void add(Checker& c, CheckGroup g, const Issue& i) {
  if (c.only && *c.only != g) {
    return;
  }
  if (c.sink) {
    c.sink(i);
  } else if (std::ssize(c.found[groupIndex(g)]) < keptIssues) {
    c.found[groupIndex(g)].push_back(i);
  } else {
    c.truncated[groupIndex(g)] = true;
  }
}

// Notes that `blocks` from entry `n` up may have changed.
void touchBlocks(Checker& c, size_t n) {
  c.blocksKept = std::min(c.blocksKept, n);
}

// Under rtl, a pop to below where an open conditional started makes that
// conditional's branches share state: it is checked as one run.
void poppedTo(Checker& c, size_t brackets, size_t blocks) {
  for (Conditional& k : c.conditionals) {
    if (brackets < k.brackets || blocks < k.blocks) k.linear = true;
  }
}

// Brackets are one-byte tokens.
void checkBracket(Checker& c, const Token& t) {
  const char ch = t.text[0];
  if (ch == '(' || ch == '[' || ch == '{') {
    c.brackets.push_back({ch, t.line});
    return;
  }
  const char want = openerOf(t.text);
  if (want == '\0') return;
  if (c.brackets.empty()) {
    add(c, CheckGroup::Brackets,
        {.line = t.line,
         .kind = IssueKind::UnmatchedCloser,
         .a = ch,
         .b = want});
    return;
  }
  const BracketOpen top = c.brackets.back();
  c.brackets.pop_back();  // a mismatched opener is used up as well
  if (!c.conditionals.empty()) poppedTo(c, c.brackets.size(), c.blocks.size());
  if (top.ch != want) {
    add(c, CheckGroup::Brackets,
        {.line = t.line,
         .kind = IssueKind::CrossedCloser,
         .a = ch,
         .b = top.ch,
         .at = top.line});
  }
}

// Only tokens of one character are looked at: a byte below 0x80 or a high
// byte read as Latin-1 (every other token text holds at least two).
void checkChar(Checker& c, const Token& t, bool rtl) {
  if (t.end - t.off != 1) return;
  int32_t cp = static_cast<unsigned char>(t.text[0]);
  if (cp >= 0x80) {
    cp = static_cast<unsigned char>(t.text[1]) + (cp == 0xC3 ? 0x40 : 0);
  }
  if (c.opt.ignoreCase) cp = lowerChar(cp);
  if (acceptedChar(cp)) return;
  if (cp == '`' && rtl && (c.unitIsDirective || c.inDefine)) {
    // In a macro body, `` pastes tokens, `" quotes and `\`" escapes a
    // quote inside such a string: a grave accent next to one of those.
    auto byteAt = [&](int64_t k) {
      return k >= 0 && k < std::ssize(c.src) ? c.src[k] : '\0';
    };
    const char next = byteAt(t.end);
    if (next == '`' || next == '"' || next == '\\' ||
        byteAt(t.off - 1) == '`') {
      return;
    }
  }
  add(c, CheckGroup::Chars,
      {.line = t.line, .kind = IssueKind::UnexpectedChar, .a = cp});
}

// Under rtl the SystemVerilog blocks open only where a declaration can
// stand: outside brackets (an "interface" port is no block), not after
// "typedef" (a forward declaration) and, for an interface, not after
// "virtual" (a handle). "interface class" is one class.
bool opensHere(const Checker& c, BlockKind k) {
  if (!formOf(k).systemVerilog) return true;
  if (!c.brackets.empty()) return false;
  if (k == BlockKind::Interface) return c.suppressOpen == SuppressOpen::None;
  return c.suppressOpen != SuppressOpen::All;
}

// `inMacro`: under rtl, the token is in a `define's body. A block opened
// there is marked as such and never reported unclosed; an end keyword there
// closes only a block a macro body opened, and reports nothing. An end
// keyword elsewhere first drops the blocks of macro bodies that it does
// not fit, so that what they left open leads to no finding.
void checkBlock(Checker& c, const Token& t, Keyword kw, bool inMacro) {
  if (const std::optional<BlockKind> k = opensBlock(kw)) {
    c.openedBlock = false;
    if (*k == BlockKind::Class && c.openedInterface) {
      c.blocks.back().kind = BlockKind::Class;
      touchBlocks(c, c.blocks.size() - 1);
    } else if (opensHere(c, *k)) {
      c.blocks.push_back({.kind = *k, .macro = inMacro, .line = t.line});
      c.openedInterface = *k == BlockKind::Interface;
      c.openedBlock = true;
    }
    return;
  }
  const std::optional<BlockKind> closes = closesBlock(kw);
  if (!closes) return;
  const BlockKind want = *closes;
  const size_t before = c.blocks.size();
  if (inMacro) {
    if (!c.blocks.empty() && c.blocks.back().macro) c.blocks.pop_back();
  } else {
    while (!c.blocks.empty() && c.blocks.back().macro &&
           c.blocks.back().kind != want) {
      c.blocks.pop_back();
    }
  }
  touchBlocks(c, c.blocks.size());
  if (c.blocks.size() != before && !c.conditionals.empty()) {
    poppedTo(c, c.brackets.size(), c.blocks.size());
  }
  if (inMacro) return;
  if (c.blocks.empty()) {
    add(c, CheckGroup::Blocks,
        {.line = t.line, .kind = IssueKind::StrayEnd, .a = code(want)});
    return;
  }
  const BlockOpen top = c.blocks.back();
  c.blocks.pop_back();  // popped whether it fits or not
  touchBlocks(c, c.blocks.size());
  if (!c.conditionals.empty()) poppedTo(c, c.brackets.size(), c.blocks.size());
  if (top.kind != want) {
    add(c, CheckGroup::Blocks,
        {.line = t.line,
         .kind = IssueKind::CrossedEnd,
         .a = code(want),
         .b = code(top.kind),
         .at = top.line});
  }
}

// Under rtl no ';' is due after any end keyword (with or without its
// label), after a directive line, after a constraint's '}' in a class, or
// in an empty specify block; a second "endmodule" still wants one.
bool rtlMayPrecedeEnd(const Checker& c, Keyword kw) {
  return isByte(c.prevText, ';') ||
         (c.afterEnd == AfterEnd::Keyword &&
          c.prevKeyword != Keyword::EndModule) ||
         c.afterEnd == AfterEnd::Label || c.prevInDirective ||
         (isByte(c.prevText, '}') && kw == Keyword::EndClass) ||
         (c.prevKeyword == Keyword::Specify && kw == Keyword::EndSpecify);
}

void checkEndKeyword(Checker& c, const Token& t, Keyword kw, bool rtl) {
  if (!c.anyToken) return;  // the first token is never examined
  const std::optional<BlockKind> k = closesBlock(kw);
  if (!k) return;
  if (rtl ? rtlMayPrecedeEnd(c, kw)
          : mayPrecedeEnd(c.prevText, c.prevKeyword)) {
    return;
  }
  add(c, CheckGroup::EndKeyword,
      {.line = t.line, .kind = IssueKind::MissingSemicolon, .a = code(*k)});
}

// Catches «inv u1 (a, b) inv u2 (c, d);»: a second "word word (" at depth 0
// after the first instance's ports, in a unit whose own first three tokens
// are "word word (". Depth has no floor here, so a stray closer keeps the
// rest of the unit from matching. Token k + 3 completes the pattern that
// begins after token k, so the test runs as that token arrives.
void checkInstances(Checker& c, const Token& t, Keyword kw, bool rtl) {
  const int64_t j = c.pos++;
  if (j >= 3 && (!c.candidate || c.reported)) return;
  const auto keep = [&] {
    c.recent[j % 4] = t;
    c.recentKeyword[j % 4] = kw;
    c.recentIndex[j % 4] = j;
  };
  // Under rtl the two words must be able to name a type and an instance.
  auto pair = [&](int64_t a, int64_t b) {
    const Token& x = c.recent[a % 4];
    const Token& y = c.recent[b % 4];
    if (!rtl) return isWord(x.text) && isWord(y.text);
    return mayNameType(x.text, c.recentKeyword[a % 4]) &&
           mayNameInstance(y.text, c.recentKeyword[b % 4]);
  };
  if (j < 3) keep();
  if (j < 2) return;
  if (j == 2) {
    // Under rtl a module, interface or program header may stand first.
    c.candidate = (pair(0, 1) || (rtl && opensHeader(c.recentKeyword[0]) &&
                                  isIdentifier(c.recent[1].text))) &&
                  isByte(t.text, '(');
    c.depth = 0;
  }
  if (!c.candidate || c.reported) return;
  // The finding: two words that stand at depth 0 and a '(' after them. The
  // words change no depth, so the depth before the '(' is the depth they
  // stand at, and only tokens that come at depth 0 need keeping: inside a
  // port list, the most of a netlist's tokens, nothing is kept.
  const int64_t before = c.depth;
  if (isOpener(t.text)) {
    ++c.depth;
  } else if (openerOf(t.text) != '\0') {
    --c.depth;
  }
  if (j < 3 || before != 0) return;
  if (j >= 5 && isByte(t.text, '(') && c.recentIndex[(j - 2) % 4] == j - 2 &&
      c.recentIndex[(j - 1) % 4] == j - 1 && pair(j - 2, j - 1)) {
    const Token& w1 = c.recent[(j - 2) % 4];
    add(c, CheckGroup::Instances,
        {.line = w1.line,
         .kind = IssueKind::TwoInstances,
         .b = static_cast<int32_t>(w1.end - w1.off),
         .at = w1.off});
    c.reported = true;
    return;
  }
  keep();
}

// Nesting past this many conditionals is checked as one run of tokens and
// only counted, so that hostile input cannot make each pop walk a long list.
constexpr size_t conditionalDepth = 64;

template <typename T>
bool sameOpen(const std::vector<T>& stack, size_t from,
              const std::vector<T>& first) {
  if (stack.size() - from != first.size()) return false;
  for (size_t k = 0; k < first.size(); ++k) {
    if constexpr (std::is_same_v<T, BracketOpen>) {
      if (stack[from + k].ch != first[k].ch) return false;
    } else {
      if (stack[from + k].kind != first[k].kind) return false;
    }
  }
  return true;
}

// The end of one branch of the innermost conditional: the first branch's
// open brackets and blocks are kept aside; any later branch must leave the
// same open, or that is a finding. `last` says the conditional ends here,
// and the file then goes on from the first branch's end.
void endBranch(Checker& c, bool last) {
  Conditional& k = c.conditionals.back();
  if (!k.linear) {
    if (!k.branched) {
      k.firstBrackets.assign(c.brackets.begin() + k.brackets, c.brackets.end());
      k.firstBlocks.assign(c.blocks.begin() + k.blocks, c.blocks.end());
    } else if (!sameOpen(c.brackets, k.brackets, k.firstBrackets) ||
               !sameOpen(c.blocks, k.blocks, k.firstBlocks)) {
      add(c, CheckGroup::Brackets,
          {.line = k.line, .kind = IssueKind::UnevenBranches, .at = k.line});
    }
    c.brackets.resize(k.brackets);
    c.blocks.resize(k.blocks);
    touchBlocks(c, k.blocks);
    if (last) {
      c.brackets.insert(c.brackets.end(), k.firstBrackets.begin(),
                        k.firstBrackets.end());
      c.blocks.insert(c.blocks.end(), k.firstBlocks.begin(),
                      k.firstBlocks.end());
    }
  }
  k.branched = true;
}

// `ifdef, `ifndef, `elsif, `else and `endif, as they come.
void trackConditional(Checker& c, const Token& t) {
  const std::string_view d = t.text;
  const bool opens = d == "`ifdef" || d == "`ifndef";
  if (opens && c.conditionals.size() < conditionalDepth) {
    c.conditionals.push_back({.line = t.line,
                              .brackets = c.brackets.size(),
                              .blocks = c.blocks.size()});
  } else if (opens || c.deepConditionals > 0) {
    // Past the depth, or inside such a conditional: counted only.
    if (opens) {
      ++c.deepConditionals;
    } else if (d == "`endif") {
      --c.deepConditionals;
    }
  } else if (c.conditionals.empty()) {
    return;  // a stray `else or `endif: nothing to pair it with
  } else if (d == "`elsif" || d == "`else") {
    endBranch(c, false);
  } else if (d == "`endif") {
    if (c.conditionals.back().branched) endBranch(c, true);
    c.conditionals.pop_back();
  }
}

// Whether token `t` is in a `define's body. A `define may stand inside an
// unfinished statement, where the unit it belongs to says nothing of it, so
// its extent is followed here as the language gives it: its own line and
// each line after one that ends in '\', as the splitter continues a
// directive unit (a comment that ends in '\' continues too).
void trackDefine(Checker& c, const Token& t) {
  if (c.inDefine && t.line != c.defineLine && !c.defineContinued) {
    c.inDefine = false;
  }
  if (t.text == "`define") {
    c.inDefine = true;
    c.defineContinued = false;
  }
  if (!c.inDefine) return;
  c.defineLine = t.line;
  if (!isComment(t.text)) {
    c.defineContinued = isByte(t.text, '\\');
  } else if (t.text.ends_with('\\')) {
    c.defineContinued = true;
  }
}

// Under rtl, a grave accent word that begins a line right after the '}'
// of a brace block at statement level (a constraint, a coverpoint's bins):
// such a block ends without a ';', so the macro call or directive stands
// at statement level as if on a line of its own. The '}' of an expression
// ('{0, 1} or {a, b}) still wants its ';'.
bool startsMacroLine(const Checker& c, const Token& t) {
  return c.anyToken && t.text.starts_with('`') && isByte(c.prevText, '}') &&
         c.brackets.empty() && c.braceBlock && t.line > c.prevLine;
}

// What the rtl checks remember of the tokens just passed: an end keyword
// and its label, and the words that keep the next keyword from opening a
// block.
void trackRtl(Checker& c, const Token& t, Keyword kw) {
  if (isEndKeyword(kw)) {
    c.afterEnd = AfterEnd::Keyword;
  } else if (c.afterEnd == AfterEnd::Keyword && isByte(t.text, ':')) {
    c.afterEnd = AfterEnd::Colon;
  } else if (c.afterEnd == AfterEnd::Colon &&
             (isIdentifier(t.text) || t.text.starts_with('\\'))) {
    c.afterEnd = AfterEnd::Label;
  } else {
    c.afterEnd = AfterEnd::None;
  }
  if (kw == Keyword::Typedef) {
    c.suppressOpen = SuppressOpen::All;
  } else if (kw == Keyword::Virtual) {
    c.suppressOpen = SuppressOpen::Interface;
  } else if (!(kw == Keyword::Interface &&
               c.suppressOpen == SuppressOpen::All)) {
    c.suppressOpen = SuppressOpen::None;
  }
  if (kw != Keyword::Interface) {
    c.openedInterface = false;
  }
  if (!opensBlock(kw)) {
    c.openedBlock = false;
  }
}

}  // namespace

CheckGroup checkGroup(IssueKind k) {
  switch (k) {
    case IssueKind::UnmatchedCloser:
    case IssueKind::CrossedCloser:
    case IssueKind::UnclosedBracket:
      return CheckGroup::Brackets;
    case IssueKind::UnexpectedChar:
      return CheckGroup::Chars;
    case IssueKind::StrayEnd:
    case IssueKind::CrossedEnd:
    case IssueKind::UnclosedBlock:
      return CheckGroup::Blocks;
    case IssueKind::MissingSemicolon:
      return CheckGroup::EndKeyword;
    case IssueKind::Unterminated:
      return CheckGroup::LastStatement;
    case IssueKind::TwoInstances:
      return CheckGroup::Instances;
    case IssueKind::UnevenBranches:
      return CheckGroup::Brackets;
  }
  return CheckGroup::Brackets;
}

template <ScanMode M>
void checkTokenFullyAs(Checker& c, const Token& t, Keyword kw,
                       bool startsUnit) {
  // False outside the rtl instance, which alone carries the rtl tests.
  constexpr bool rtl = M == ScanMode::Rtl;
  if (startsUnit) {
    c.pos = 0;
    c.recentIndex.fill(-1);
    c.candidate = false;
    c.reported = false;
    c.unitFresh = true;
  }
  if (rtl) {
    c.blocksKept = c.blocks.size();
    trackDefine(c, t);
  }
  // Under rtl a comment (a pragma, or any with keepComments) takes no part
  // in the shape of a statement: the checks look past it.
  if (rtl && isComment(t.text)) {
    return;
  }
  if (c.unitFresh || (rtl && startsMacroLine(c, t))) {
    c.unitFresh = false;
    c.unitStartLine = t.line;
    c.unitIsDirective = t.text.starts_with('`');
    c.unitIsMacroStatement = false;
    c.unitFirst = t.text;
    c.unitTokens = 0;
  } else if (rtl && c.unitIsDirective && c.unitTokens == 1 &&
             isIdentifier(t.text) && !isCompilerDirective(c.unitFirst)) {
    // "`TYPE name (...)": a statement that begins with a macro, which
    // wants its ';' like any other.
    c.unitIsMacroStatement = true;
  }
  if (rtl) ++c.unitTokens;
  if (t.text.size() == 1) {
    checkBracket(c, t);
    if (rtl && c.brackets.size() == 1 && isByte(t.text, '{')) {
      c.braceBlock = isWord(c.prevText) || isByte(c.prevText, ')');
    }
  }
  if (t.end - t.off == 1) {
    checkChar(c, t, rtl);
  }
  if (kw != Keyword::None) {
    checkBlock(c, t, kw, rtl && c.inDefine);
    checkEndKeyword(c, t, kw, rtl);
  }
  checkInstances(c, t, kw, rtl);
  if (rtl) {
    // "interface::self()": a block keyword that names a scope opens nothing.
    if (c.openedBlock && isByte(t.text, ':')) {
      c.blocks.pop_back();
      touchBlocks(c, c.blocks.size());
    }
    trackRtl(c, t, kw);
    c.prevInDirective = c.unitIsDirective && !c.unitIsMacroStatement;
    if (t.text.starts_with('`')) trackConditional(c, t);
  }
  c.anyToken = true;
  c.prevText = t.text;
  c.prevKeyword = kw;
  if (rtl) c.prevLine = t.line;
}

template void checkTokenFullyAs<ScanMode::Plain>(Checker&, const Token&,
                                                 Keyword, bool);
template void checkTokenFullyAs<ScanMode::Cuts>(Checker&, const Token&, Keyword,
                                                bool);
template void checkTokenFullyAs<ScanMode::Rtl>(Checker&, const Token&, Keyword,
                                               bool);

void checkToken(Checker& c, const Token& t, Keyword kw, bool startsUnit) {
  withScanMode(c.opt,
               [&](auto m) { checkTokenAs<m.value>(c, t, kw, startsUnit); });
}

std::vector<Issue> finishChecks(Checker& c) {
  for (const BracketOpen& o : c.brackets) {
    add(c, CheckGroup::Brackets,
        {.line = o.line, .kind = IssueKind::UnclosedBracket, .a = o.ch});
  }
  for (const BlockOpen& b : c.blocks) {
    if (b.macro) continue;
    add(c, CheckGroup::Blocks,
        {.line = b.line, .kind = IssueKind::UnclosedBlock, .a = code(b.kind)});
  }
  const bool terminated =
      isByte(c.prevText, ';') || closesBlock(c.prevKeyword) ||
      (c.opt.rtl &&
       (c.afterEnd == AfterEnd::Keyword || c.afterEnd == AfterEnd::Label));
  if (c.anyToken && !terminated && !c.unitIsDirective) {
    add(c, CheckGroup::LastStatement,
        {.line = c.unitStartLine, .kind = IssueKind::Unterminated});
  }
  std::vector<Issue> all;
  for (std::vector<Issue>& g : c.found) {
    all.insert(all.end(), g.begin(), g.end());
    std::vector<Issue>().swap(g);
  }
  return all;
}

Checker checksBetweenStatements(const ScanOptions& opt, std::string_view src) {
  Checker c{.opt = opt, .src = src};
  c.blocks.push_back({.kind = BlockKind::Module, .line = 0});
  c.anyToken = true;
  c.prevText = ";";
  return c;
}

bool standsBetweenStatements(const Checker& c) {
  // Outside rtl, a token that starts a statement reads no more of what
  // came before than the open brackets and blocks (an end keyword, the
  // blocks and the last token); the two-instances test and the unit's
  // first token start afresh with it.
  return !c.opt.rtl && !c.sink && c.brackets.empty() && c.blocks.size() == 1 &&
         c.blocks[0].kind == BlockKind::Module && !c.blocks[0].macro &&
         c.conditionals.empty() && c.deepConditionals == 0 && c.anyToken &&
         isByte(c.prevText, ';') && c.prevKeyword == Keyword::None;
}

void goOnAs(Checker& c, Checker&& later) {
  // A line of 0 is the module open before `later` began: its own lines
  // start at 1.
  const int64_t moduleLine = c.blocks[0].line;
  for (BlockOpen& b : later.blocks) {
    if (b.line == 0) b.line = moduleLine;
  }
  for (size_t g = 0; g < c.found.size(); ++g) {
    std::vector<Issue>& mine = c.found[g];
    for (Issue i : later.found[g]) {
      if (i.kind == IssueKind::CrossedEnd && i.at == 0) i.at = moduleLine;
      if (std::ssize(mine) < keptIssues) {
        mine.push_back(i);
      } else {
        c.truncated[g] = true;
      }
    }
    later.found[g] = std::move(mine);
    later.truncated[g] = later.truncated[g] || c.truncated[g];
  }
  c = std::move(later);
}

bool namesScope(const BlockOpen& b) {
  return !b.macro && formOf(b.kind).namesScope;
}

std::string findingMessage(const Issue& i, std::string_view src,
                           const ScanOptions& opt) {
  std::string msg;
  switch (i.kind) {
    case IssueKind::UnmatchedCloser:
      msg = quotedChar(i.a) + " without a matching " + quotedChar(i.b);
      break;
    case IssueKind::CrossedCloser:
      msg = quotedChar(i.a) + " closes " + quotedChar(i.b) +
            " opened on line " + std::to_string(i.at);
      break;
    case IssueKind::UnclosedBracket:
      msg = quotedChar(i.a) + " is never closed";
      break;
    case IssueKind::UnexpectedChar:
      msg = "unexpected character " + charLiteral(i.a);
      break;
    case IssueKind::StrayEnd:
      msg = quoted(formOf(i.a).close) + " without a preceding " +
            quoted(formOf(i.a).open);
      break;
    case IssueKind::CrossedEnd:
      msg = quoted(formOf(i.a).close) + " closes " + quoted(formOf(i.b).open) +
            " opened on line " + std::to_string(i.at);
      break;
    case IssueKind::UnclosedBlock:
      msg = quoted(formOf(i.a).open) +
            " opened here is never closed (missing " +
            quoted(formOf(i.a).close) + ")";
      break;
    case IssueKind::MissingSemicolon:
      msg = "';' expected before " + quoted(formOf(i.a).close);
      break;
    case IssueKind::Unterminated:
      msg = "statement is not terminated by ';' at end of file";
      break;
    case IssueKind::UnevenBranches:
      msg = "branches of the conditional opened on line " +
            std::to_string(i.at) + " leave different brackets or blocks open";
      break;
    case IssueKind::TwoInstances:
      msg = "possible missing ';' before " +
            quoted(comparedText(
                src.substr(static_cast<size_t>(i.at), static_cast<size_t>(i.b)),
                opt)) +
            " (two instances in one statement)";
      break;
  }
  return msg;
}

std::string issueText(const Issue& i, std::string_view src,
                      const ScanOptions& opt) {
  return "line " + std::to_string(i.line) + ": " + findingMessage(i, src, opt);
}

}  // namespace skein
