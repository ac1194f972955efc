#include "items.h"

#include <algorithm>
#include <array>
#include <optional>

namespace skein {

namespace {

// What a word does to the shape of items. Opens and closes carry a pair
// number, so that a close matches only its own opens (endsequence closes a
// sequence and a randsequence alike; join, join_any and join_none a fork).
enum class Role : uint8_t {
  None,
  Unit,     // opens a design unit (module, package, ...)
  UnitEnd,  // closes one
  Open,     // opens a block inside an item (begin, case, function, ...)
  Close,
  Else,
  Process,
  Assign,
  Declare,
  Generate,   // for, if and generate at item level
  Bodiless,   // extern, pure, import, export: no function or task body follows
  Typedef,    // "typedef class c;" opens no class
  Virtual,    // "virtual interface i v;" opens no interface
  Handle,     // wait, disable: "wait fork;" opens no fork
  Assertion,  // assert, assume, cover, ...: "assert property (...)" opens none
  Gate,
  Constraint,  // its item ends with the '}' that closes its block
};

struct Word {
  std::string_view text{};
  Role role = Role::None;
  uint8_t pair = 0;
};

// Pair numbers; design units and blocks share one numbering, since a
// design unit nested in another (a class in a package) is a block there.
enum Pair : uint8_t {
  NoPair,
  ModulePair,
  InterfacePair,
  ProgramPair,
  PackagePair,
  ClassPair,
  PrimitivePair,
  CheckerPair,
  ConfigPair,
  BeginPair,
  ForkPair,
  CasePair,
  GeneratePair,
  FunctionPair,
  TaskPair,
  SpecifyPair,
  PropertyPair,
  SequencePair,
  GroupPair,
  TablePair,
};

constexpr Word words[] = {
    {"module", Role::Unit, ModulePair},
    {"macromodule", Role::Unit, ModulePair},
    {"endmodule", Role::UnitEnd, ModulePair},
    {"interface", Role::Unit, InterfacePair},
    {"endinterface", Role::UnitEnd, InterfacePair},
    {"program", Role::Unit, ProgramPair},
    {"endprogram", Role::UnitEnd, ProgramPair},
    {"package", Role::Unit, PackagePair},
    {"endpackage", Role::UnitEnd, PackagePair},
    {"class", Role::Unit, ClassPair},
    {"endclass", Role::UnitEnd, ClassPair},
    {"primitive", Role::Unit, PrimitivePair},
    {"endprimitive", Role::UnitEnd, PrimitivePair},
    {"checker", Role::Unit, CheckerPair},
    {"endchecker", Role::UnitEnd, CheckerPair},
    {"config", Role::Unit, ConfigPair},
    {"endconfig", Role::UnitEnd, ConfigPair},
    {"begin", Role::Open, BeginPair},
    {"end", Role::Close, BeginPair},
    {"fork", Role::Open, ForkPair},
    {"join", Role::Close, ForkPair},
    {"join_any", Role::Close, ForkPair},
    {"join_none", Role::Close, ForkPair},
    {"case", Role::Open, CasePair},
    {"casex", Role::Open, CasePair},
    {"casez", Role::Open, CasePair},
    {"randcase", Role::Open, CasePair},
    {"endcase", Role::Close, CasePair},
    {"generate", Role::Open, GeneratePair},
    {"endgenerate", Role::Close, GeneratePair},
    {"function", Role::Open, FunctionPair},
    {"endfunction", Role::Close, FunctionPair},
    {"task", Role::Open, TaskPair},
    {"endtask", Role::Close, TaskPair},
    {"specify", Role::Open, SpecifyPair},
    {"endspecify", Role::Close, SpecifyPair},
    {"property", Role::Open, PropertyPair},
    {"endproperty", Role::Close, PropertyPair},
    {"sequence", Role::Open, SequencePair},
    {"randsequence", Role::Open, SequencePair},
    {"endsequence", Role::Close, SequencePair},
    {"covergroup", Role::Open, GroupPair},
    {"endgroup", Role::Close, GroupPair},
    {"table", Role::Open, TablePair},
    {"endtable", Role::Close, TablePair},
    {"else", Role::Else},
    {"always", Role::Process},
    {"always_comb", Role::Process},
    {"always_ff", Role::Process},
    {"always_latch", Role::Process},
    {"initial", Role::Process},
    {"final", Role::Process},
    {"assign", Role::Assign},
    {"for", Role::Generate},
    {"if", Role::Generate},
    {"extern", Role::Bodiless},
    {"pure", Role::Bodiless},
    {"import", Role::Bodiless},
    {"export", Role::Bodiless},
    {"typedef", Role::Typedef},
    {"virtual", Role::Virtual},
    {"wait", Role::Handle},
    {"disable", Role::Handle},
    {"assert", Role::Assertion},
    {"assume", Role::Assertion},
    {"cover", Role::Assertion},
    {"restrict", Role::Assertion},
    {"expect", Role::Assertion},
    {"wire", Role::Declare},
    {"reg", Role::Declare},
    {"logic", Role::Declare},
    {"bit", Role::Declare},
    {"byte", Role::Declare},
    {"shortint", Role::Declare},
    {"int", Role::Declare},
    {"longint", Role::Declare},
    {"integer", Role::Declare},
    {"real", Role::Declare},
    {"realtime", Role::Declare},
    {"time", Role::Declare},
    {"string", Role::Declare},
    {"event", Role::Declare},
    {"var", Role::Declare},
    {"tri", Role::Declare},
    {"tri0", Role::Declare},
    {"tri1", Role::Declare},
    {"triand", Role::Declare},
    {"trior", Role::Declare},
    {"trireg", Role::Declare},
    {"wand", Role::Declare},
    {"wor", Role::Declare},
    {"uwire", Role::Declare},
    {"supply0", Role::Declare},
    {"supply1", Role::Declare},
    {"input", Role::Declare},
    {"output", Role::Declare},
    {"inout", Role::Declare},
    {"ref", Role::Declare},
    {"parameter", Role::Declare},
    {"localparam", Role::Declare},
    {"specparam", Role::Declare},
    {"defparam", Role::Declare},
    {"genvar", Role::Declare},
    {"constraint", Role::Constraint},
    {"and", Role::Gate},
    {"nand", Role::Gate},
    {"or", Role::Gate},
    {"nor", Role::Gate},
    {"xor", Role::Gate},
    {"xnor", Role::Gate},
    {"buf", Role::Gate},
    {"not", Role::Gate},
    {"bufif0", Role::Gate},
    {"bufif1", Role::Gate},
    {"notif0", Role::Gate},
    {"notif1", Role::Gate},
};

// The words of `words` by first letter and length: bucket (letter, size)
// holds the indices wordsAt[first[b]] up to wordsAt[first[b + 1]], so a
// name is compared with the few words that could be it, and most names,
// of a length or first letter no word has, with none.
constexpr size_t maxWord = 12;
constexpr size_t buckets = 26 * (maxWord + 1);

constexpr size_t bucketOf(char letter, size_t size) {
  return static_cast<size_t>(letter - 'a') * (maxWord + 1) + size;
}

struct WordIndex {
  std::array<uint16_t, buckets + 1> first{};
  std::array<uint8_t, std::size(words)> wordsAt{};
};

constexpr WordIndex wordIndex = [] {
  WordIndex ix;
  std::array<uint16_t, buckets + 1> count{};
  for (const Word& w : words) ++count[bucketOf(w.text[0], w.text.size()) + 1];
  for (size_t b = 0; b < buckets; ++b) count[b + 1] += count[b];
  ix.first = count;
  for (size_t k = 0; k < std::size(words); ++k) {
    const size_t b = bucketOf(words[k].text[0], words[k].text.size());
    ix.wordsAt[count[b]++] = static_cast<uint8_t>(k);
  }
  return ix;
}();

// The word `text` is, with case folded to A-Z under ignoreCase as the
// lexer's keywords are; None for any other token.
Word wordOf(std::string_view text, const ScanOptions& opt) {
  if (text.size() < 2 || text.size() > maxWord) return {};
  char c = text[0];
  if (opt.ignoreCase && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  if (c < 'a' || c > 'z') return {};
  const size_t b = bucketOf(c, text.size());
  for (size_t i = wordIndex.first[b]; i < wordIndex.first[b + 1]; ++i) {
    const Word& w = words[wordIndex.wordsAt[i]];
    bool same = true;
    for (size_t k = 1; k < text.size() && same; ++k) {
      char x = text[k];
      if (opt.ignoreCase && x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
      same = x == w.text[k];
    }
    if (same) return w;
  }
  return {};
}

bool isName(std::string_view text) {
  const auto c = static_cast<unsigned char>(text[0]);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         c == '\\' || c >= 0x80;
}

ItemKind kindOf(Role r) {
  switch (r) {
    case Role::Process:
      return ItemKind::Process;
    case Role::Assign:
      return ItemKind::Assign;
    case Role::Declare:
    case Role::Typedef:
      return ItemKind::Declaration;
    case Role::Generate:
      return ItemKind::Generate;
    case Role::Gate:
      return ItemKind::Instance;
    default:
      return ItemKind::Other;
  }
}

}  // namespace

// The reader's state: the item being read, the design unit it is in, and
// what is open inside the item.
struct ItemReader {
  ScanOptions opt{};
  // hashToken's instance for opt's mode, picked once rather than per token.
  uint64_t (*hash)(uint64_t, std::string_view, const ScanOptions&) = nullptr;
  Items out{};
  bool open = false;      // an item is being read
  bool complete = false;  // it may end here: only "else" or a label goes on
  bool label = false;     // after an end word's ':' a label goes on too
  bool directive = false;
  int64_t depth = 0;              // brackets
  std::vector<uint8_t> blocks{};  // pairs of the open blocks, innermost last
  uint32_t scope = 0;             // the design unit, 0 outside every one
  uint8_t scopePair = NoPair;     // the pair that closes it
  bool wantScopeName = false;     // the next name names the design unit
  bool bodiless = false;          // extern, import, ... in this item
  Role previous = Role::None;     // the role of the item's previous word
  int64_t tokens = 0;             // tokens in the item so far
  std::string_view lastName{};
  bool named = false;        // the item's name is settled
  bool afterHash = false;    // the previous token was '#'
  bool endingScope = false;  // the item is its design unit's end word
  bool afterColon = false;   // an end word's ':' was just taken
  bool braceEnds = false;    // a constraint: its '}' at depth 0 ends it
  int64_t lastLine = 0;
};

namespace {

using Reader = ItemReader;

void closeItem(Reader& r) {
  r.open = false;
  r.complete = false;
  r.label = false;
}

void startItem(Reader& r, const Token& t, std::string_view text) {
  closeItem(r);
  r.open = true;
  r.directive = text.starts_with('`');
  r.depth = 0;
  r.blocks.clear();
  r.bodiless = false;
  r.previous = Role::None;
  r.tokens = 0;
  r.lastName = {};
  r.named = false;
  r.afterHash = false;
  r.braceEnds = false;
  r.out.items.push_back(
      Item{.key = fnvBasis,
           .off = t.off,
           .startLine = static_cast<uint32_t>(tokenFirstLine(t)),
           .scope = r.scope,
           .kind = r.directive ? ItemKind::Directive : ItemKind::Other});
}

// The first word of an item settles its kind.
void firstWord(Item& it, const Word& w, std::string_view text) {
  if (it.kind == ItemKind::Directive) return;
  if (w.role == Role::Open) {
    if (w.pair == FunctionPair || w.pair == TaskPair)
      it.kind = ItemKind::Routine;
    if (w.pair == GeneratePair || w.pair == CasePair)
      it.kind = ItemKind::Generate;
    return;
  }
  if (w.role == Role::None && isName(text)) {
    it.kind = ItemKind::Instance;
    return;
  }
  it.kind = kindOf(w.role);
}

// Whether an open word opens its block where it stands.
bool opens(const Reader& r, const Word& w) {
  switch (w.pair) {
    case FunctionPair:
    case TaskPair:
      return !r.bodiless;
    case ForkPair:
      return r.previous != Role::Handle;
    case PropertyPair:
    case SequencePair:
      return r.previous != Role::Assertion;
    default:
      return true;
  }
}

// A design unit's word, at the file's level: a header starts.
bool opensUnit(const Reader& r, const Word& w) {
  if (w.pair == ClassPair) return r.previous != Role::Typedef;
  if (w.pair == InterfacePair) return r.previous != Role::Virtual;
  return true;
}

void endScope(Reader& r) {
  r.scope = 0;
  r.scopePair = NoPair;
}

// Token `t` of an open item, which it may also complete. Inlined: most
// tokens of a netlist come here straight from feedItem.
[[gnu::always_inline]] inline void take(Reader& r, const Token& t,
                                        std::string_view text, const Word& w) {
  Item& it = r.out.items.back();
  it.key = r.hash(it.key, text, r.opt);
  it.end = t.end;
  it.endLine = static_cast<uint32_t>(t.line);
  r.lastLine = t.line;
  ++r.tokens;
  if (r.directive) return;
  if (r.tokens == 1) {
    firstWord(it, w, text);
    r.braceEnds = w.role == Role::Constraint;
  }
  const bool afterHash = r.afterHash;
  r.afterHash = isByte(text, '#');
  if (text.size() == 1 && !isName(text)) {
    const char c = text[0];
    if (c == '(' || c == '[' || c == '{') {
      // An instance is named by the name before its port list, not by the
      // one before its parameters' "#(".
      if (c == '(' && r.depth == 0 && !r.named && !afterHash &&
          it.kind == ItemKind::Instance && r.tokens > 2 &&
          !r.lastName.empty()) {
        it.name = r.lastName;
        r.named = true;
      }
      ++r.depth;
      return;
    }
    if ((c == ')' || c == ']' || c == '}') && r.depth > 0) {
      --r.depth;
      if (c == '}' && r.depth == 0 && r.braceEnds && r.blocks.empty()) {
        r.complete = true;
      }
      return;
    }
    if (r.depth > 0) return;
    if (c == ':' && r.tokens == 2 && it.kind == ItemKind::Instance) {
      it.kind = ItemKind::Other;  // "label: assert property ..."
    }
    if ((c == ',' || c == '=' || c == ';') && !r.named &&
        it.kind == ItemKind::Declaration && !r.lastName.empty()) {
      it.name = r.lastName;
      r.named = true;
    }
    if (c == ';') {
      // "extern" and the like speak of one declaration.
      r.bodiless = false;
      if (r.blocks.empty()) {
        r.complete = true;
      }
    }
    return;
  }
  if (r.depth > 0) return;
  if (r.wantScopeName && w.role == Role::None && isName(text) &&
      text != "automatic" && text != "static") {
    r.out.scopes.back().name = text;
    r.wantScopeName = false;
  }
  switch (w.role) {
    case Role::Open:
      if (opens(r, w)) r.blocks.push_back(w.pair);
      break;
    case Role::Unit:
      if (opensUnit(r, w)) r.blocks.push_back(w.pair);
      break;
    case Role::Close:
    case Role::UnitEnd:
      for (size_t k = r.blocks.size(); k-- > 0;) {
        if (r.blocks[k] == w.pair) {
          r.blocks.resize(k);
          if (r.blocks.empty()) {
            r.complete = true;
            r.label = true;
          }
          break;
        }
      }
      if (r.blocks.empty() && w.role == Role::Close) {
        r.complete = true;
        r.label = true;
      }
      break;
    case Role::Bodiless:
      r.bodiless = true;
      break;
    case Role::None:
      if (isName(text)) r.lastName = text;
      break;
    default:
      break;
  }
  r.previous = w.role;
}

}  // namespace

ItemCutter::ItemCutter() = default;
ItemCutter::ItemCutter(ItemCutter&&) noexcept = default;
ItemCutter& ItemCutter::operator=(ItemCutter&&) noexcept = default;
ItemCutter::~ItemCutter() = default;

ItemCutter startItems(const ScanOptions& opt, int64_t bytes) {
  ItemCutter c;
  c.state = std::make_unique<ItemReader>();
  c.state->opt = opt;
  c.state->hash =
      withScanMode(opt, [](auto m) { return &hashTokenAs<m.value>; });
  c.state->out.scopes.push_back({});
  // Netlists hold an item every few dozen bytes; a reserve that a sparser
  // input never fills costs address space, not memory.
  std::vector<Item>& items = c.state->out.items;
  reserveLarge(items, static_cast<size_t>(bytes / 48 + 16));
  return c;
}

void feedItem(ItemCutter& c, const Token& t) {
  Reader& r = *c.state;
  const ScanOptions& opt = r.opt;
  const std::string_view text = t.text;
  // Most tokens of a netlist stand inside an instance's brackets, where no
  // word counts and only brackets change the reader's state: they go to
  // take() at once, past every test below that they would pass anyway.
  if (r.open && !r.complete && !r.directive && r.depth > 0 && r.tokens > 1) {
    take(r, t, text, Word{});
    return;
  }
  if (r.open && r.directive && t.line != r.lastLine) closeItem(r);
  if (r.open && r.complete) {
    // An end word takes ": label"; an if goes on with its else.
    if (r.label && isByte(text, ':')) {
      r.afterColon = true;
      r.label = false;
      take(r, t, text, Word{});
      r.complete = true;
      return;
    }
    if (r.afterColon && isName(text)) {
      r.afterColon = false;
      take(r, t, text, Word{});
      r.complete = true;
      return;
    }
    r.afterColon = false;
    const Word w = wordOf(text, opt);
    if (w.role == Role::Else && !r.endingScope) {
      r.complete = false;
      r.label = false;
      take(r, t, text, w);
      return;
    }
    closeItem(r);
    if (r.endingScope) {
      endScope(r);
      r.endingScope = false;
    }
  }
  const Word w = (!r.open || r.depth == 0) ? wordOf(text, opt) : Word{};
  // A design unit's own end word closes it, whatever is still open in the
  // item before it: that item ends there.
  if (r.scope != 0 && w.role == Role::UnitEnd && w.pair == r.scopePair &&
      (!r.open ||
       std::find(r.blocks.begin(), r.blocks.end(), w.pair) == r.blocks.end())) {
    startItem(r, t, text);
    take(r, t, text, Word{});
    r.out.items.back().kind = ItemKind::End;
    r.complete = true;
    r.label = true;
    r.endingScope = true;
    return;
  }
  // "virtual class c;" opens a design unit as "class" alone does.
  const bool virtualClass = r.open && r.scope == 0 && r.tokens == 1 &&
                            !r.directive && r.previous == Role::Virtual &&
                            w.role == Role::Unit && w.pair == ClassPair;
  if (!r.open) startItem(r, t, text);
  if (virtualClass || (r.tokens == 0 && r.scope == 0 && w.role == Role::Unit &&
                       !r.directive && opensUnit(r, w))) {
    Item& head = r.out.items.back();
    r.out.scopes.push_back({.kind = text});
    r.scope = static_cast<uint32_t>(r.out.scopes.size() - 1);
    r.scopePair = w.pair;
    head.scope = r.scope;
    take(r, t, text, Word{});
    r.wantScopeName = true;
    head.kind = ItemKind::Header;
    return;
  }
  take(r, t, text, w);
}

Items finishItems(ItemCutter& c) { return std::move(c.state->out); }

Result<Items> cutItems(const File& f, const ScanOptions& opt) {
  ItemCutter c = startItems(opt, std::ssize(f.src));
  Lexer lx = lexerFor(f.src, opt);
  Token t;
  while (nextToken(lx, t)) feedItem(c, t);
  if (lx.err) return {.err = lx.err};
  return {.value = finishItems(c)};
}

bool sameItem(const File& a, const Item& x, const File& b, const Item& y,
              const ScanOptions& opt) {
  const std::string_view bytesX(a.src.data() + x.off,
                                static_cast<size_t>(x.end - x.off));
  const std::string_view bytesY(b.src.data() + y.off,
                                static_cast<size_t>(y.end - y.off));
  if (bytesX == bytesY) return true;
  Lexer lx = lexerFor(a.src, opt);
  Lexer ly = lexerFor(b.src, opt);
  lx.pos = x.off;
  ly.pos = y.off;
  Token tx;
  Token ty;
  for (;;) {
    const bool more = nextToken(lx, tx) && tx.off < x.end;
    const bool moreY = nextToken(ly, ty) && ty.off < y.end;
    if (more != moreY) return false;
    if (!more) return true;
    if (!sameText(tx.text, ty.text, opt)) return false;
  }
}

}  // namespace skein
