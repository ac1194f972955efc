// skein_netgen: writes a large synthetic gate-level netlist in the shape
// synthesis tools write, or a second version of one, so that skein can be
// timed against a line diff on inputs of hundreds of megabytes.
//
//   skein_netgen --size 100M [--seed N] [--kind KIND] > file.v
//
// KIND is `base` (the first file, the default) or one of the second files
// derived from it with the same size and seed:
//   reformat   the same statements laid out differently: other indentation,
//              pin lists re-wrapped, comments dropped, reworded and added,
//              blank lines; no statement changes
//   local      a dozen local edits: pin nets changed, instances inserted and
//              deleted, assignments changed
//   scattered  one input pin moved to another net on about 5% of the
//              instances, spread over the whole file
//   reorder    a few dozen blocks of a few hundred statements each moved
//              elsewhere in their module
//
// The file holds several leaf modules of cell instances and assignments and
// a top module that wires them together. Every statement is a pure function
// of (seed, module, item number) and every layout choice of (seed, layout,
// module, item number), so a file is written in one pass without being held
// in memory, items can be written in any order, and the same arguments always
// give the same bytes. Sizes take k, M or G (powers of 1024). From a few
// megabytes up the file comes within a few percent of the size asked for;
// smaller ones come out larger, as the port lists and a floor of items per
// module do not shrink.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum class Kind { Base, Reformat, Local, Scattered, Reorder };

struct Options {
  int64_t size = 0;
  uint64_t seed = 1;
  Kind kind = Kind::Base;
};

// splitmix64's step: cheap, and every input bit reaches every output bit.
constexpr uint64_t mix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// Each stream of choices has its own salt, so that changing how one thing is
// decided never shifts the choices of another.
enum class Salt : uint64_t {
  Item = 1,
  Decl,
  BaseLayout,
  NewLayout,
  Edit,
  Scatter,
  Reorder,
};

// The choices about one thing, seeded by what the thing is.
struct Rng {
  uint64_t state = 0;
};

Rng rngFor(const Options& o, Salt salt, int64_t a, int64_t b) {
  uint64_t h = mix(o.seed ^ (static_cast<uint64_t>(salt) << 56));
  h = mix(h ^ static_cast<uint64_t>(a));
  return {mix(h ^ static_cast<uint64_t>(b))};
}

// A number in [0, n), n > 0.
int64_t below(Rng& r, int64_t n) {
  return static_cast<int64_t>(mix(r.state++) % static_cast<uint64_t>(n));
}

// Buffered standard output, or only a byte count when `file` is null (the
// size calibration renders samples that way).
struct Out {
  std::FILE* file = nullptr;
  std::string buf{};
  int64_t bytes = 0;
  bool failed = false;
};

void flush(Out& out) {
  if (out.file != nullptr && !out.buf.empty() &&
      std::fwrite(out.buf.data(), 1, out.buf.size(), out.file) !=
          out.buf.size()) {
    out.failed = true;
  }
  out.buf.clear();
}

void put(Out& out, std::string_view s) {
  out.bytes += std::ssize(s);
  if (out.file != nullptr) {
    out.buf.append(s);
    if (out.buf.size() >= (1u << 20)) flush(out);
  }
}

void appendNum(std::string& s, int64_t n) {
  std::array<char, 24> tmp{};
  auto r = std::to_chars(tmp.data(), tmp.data() + tmp.size(), n);
  s.append(tmp.data(), r.ptr);
}

struct Cell {
  std::string_view name{};
  int inputs = 0;
  // The inputs, the output, then a spare output left unconnected, or "".
  std::array<std::string_view, 7> pins{};
  int weight = 0;  // per thousand instances
  bool reg = false;
};

constexpr std::array<Cell, 13> cells{{
    {"INVX1", 1, {"A", "Y"}, 120, false},
    {"BUFX4", 1, {"A", "Y"}, 60, false},
    {"NAND2X1", 2, {"A", "B", "Y"}, 160, false},
    {"NOR2X1", 2, {"A", "B", "Y"}, 120, false},
    {"AND2X2", 2, {"A", "B", "Y"}, 60, false},
    {"XOR2X1", 2, {"A", "B", "Y"}, 50, false},
    {"NAND3X1", 3, {"A", "B", "C", "Y"}, 50, false},
    {"AOI21X1", 3, {"A0", "A1", "B0", "Y"}, 90, false},
    {"OAI22X1", 4, {"A0", "A1", "B0", "B1", "Y"}, 60, false},
    {"MX2X1", 3, {"A", "B", "S0", "Y"}, 70, false},
    {"ADDFX1", 3, {"A", "B", "CI", "S", "CO"}, 30, false},
    {"DFFRHQX1", 3, {"D", "CK", "RN", "Q"}, 80, true},
    {"SDFFRX1", 5, {"D", "SI", "SE", "CK", "RN", "Q", "QN"}, 50, true},
}};

// Nets are numbers: n >= 0 is the module's net n (driven by item n), the
// negative values below are ports and constants, and inputNet(k) is the
// module's data input k.
constexpr int64_t netNone = -1;
constexpr int64_t netClk = -2;
constexpr int64_t netRst = -3;
constexpr int64_t netScan = -4;
constexpr int64_t netZero = -5;
constexpr int64_t netOne = -6;
constexpr int64_t inputNet(int64_t k) { return -100 - k; }

constexpr int64_t leafPorts = 64;  // data inputs, and as many outputs
constexpr int64_t minItems = 200;

struct Module {
  std::string_view name{};
  std::string_view hier{};  // prefix of bus-bit nets and register names
  int64_t weight = 0;       // percent of the requested size
  int64_t index = 0;
  int64_t items = 0;
};

constexpr std::array<Module, 6> leaves{{
    {"core_alu", "u_alu", 28},
    {"core_lsu", "u_lsu", 22},
    {"core_regfile", "u_rf", 18},
    {"dma_engine", "u_dma", 14},
    {"bus_bridge", "u_br", 10},
    {"uart_ctrl", "u_uart", 8},
}};

// About one net in twenty is a bit of a register bus behind an escaped
// identifier; its closing space is part of the name.
bool isBusBit(int64_t net) {
  return mix(static_cast<uint64_t>(net) ^ 0x5bd1e995u) % 20 == 0;
}

void appendNet(std::string& s, const Module& m, int64_t net) {
  if (net >= 0) {
    if (!isBusBit(net)) {
      s += 'n';
      appendNum(s, net);
      return;
    }
    s += '\\';
    s += m.hier;
    s += "/r";
    appendNum(s, net / 32);
    s += "_q[";
    appendNum(s, net % 32);
    s += "] ";
    return;
  }
  switch (net) {
    case netNone:
      return;
    case netClk:
      s += "clk";
      return;
    case netRst:
      s += "rst_n";
      return;
    case netScan:
      s += "scan_en";
      return;
    case netZero:
      s += "1'b0";
      return;
    case netOne:
      s += "1'b1";
      return;
    default:
      s += "\\din[";
      appendNum(s, inputNet(0) - net);
      s += "] ";
  }
}

struct Pin {
  std::string_view name{};
  int64_t net = 0;
};

// One statement of a leaf module's body: an instance of `cell` or, with
// `isAssign`, "assign <net index> = rhs". Either way it drives net `index`.
struct Item {
  int64_t index = 0;
  bool isAssign = false;
  int64_t cell = 0;
  std::array<Pin, 7> pins{};
  int64_t pinCount = 0;
  int64_t rhs = 0;
};

// Mostly a recent net, as placement-ordered netlists read; now and then any
// net of the module or one of its inputs.
int64_t pickNet(Rng& r, const Module& m, int64_t i) {
  const int64_t roll = below(r, 100);
  if (roll < 4) return inputNet(below(r, leafPorts));
  const int64_t recent = i - 1 - below(r, 300);
  return roll < 74 && recent >= 0 ? recent : below(r, m.items);
}

int64_t pickCell(Rng& r) {
  int64_t roll = below(r, 1000);
  for (int64_t c = 0; c < std::ssize(cells); ++c) {
    roll -= cells[c].weight;
    if (roll < 0) return c;
  }
  return 0;
}

Item makeItem(const Options& o, const Module& m, int64_t i) {
  Rng r = rngFor(o, Salt::Item, m.index, i);
  Item it{.index = i};
  if (below(r, 1000) < 30) {
    it.isAssign = true;
    const int64_t roll = below(r, 50);
    it.rhs = roll == 0 ? netZero : roll == 1 ? netOne : pickNet(r, m, i);
    return it;
  }
  it.cell = pickCell(r);
  const Cell& c = cells[it.cell];
  for (int64_t p = 0; p < std::ssize(c.pins) && !c.pins[p].empty(); ++p) {
    const std::string_view name = c.pins[p];
    int64_t net = pickNet(r, m, i);
    if (p == c.inputs) {
      net = i;
    } else if (p > c.inputs) {
      net = netNone;
    } else if (name == "CK") {
      net = netClk;
    } else if (name == "RN") {
      net = netRst;
    } else if (name == "SE") {
      net = netScan;
    }
    it.pins[p] = {name, net};
    it.pinCount = p + 1;
  }
  return it;
}

// Another net than `old` for an edit: the new net differs in its number, so
// the statement's text differs.
int64_t otherNet(Rng& r, const Module& m, int64_t i, int64_t old) {
  for (;;) {
    const int64_t n = pickNet(r, m, i);
    if (n != old) return n;
  }
}

// Moves one data input of an instance (never clock, reset or scan enable)
// to another net.
void changePin(Rng& r, const Module& m, Item& it) {
  const int64_t inputs = cells[it.cell].inputs;
  for (;;) {
    Pin& p = it.pins[below(r, inputs)];
    if (p.net != netClk && p.net != netRst && p.net != netScan) {
      p.net = otherNet(r, m, it.index, p.net);
      return;
    }
  }
}

// How one statement is laid out. `width` is the column past which a line is
// broken between pieces; 0 breaks before every piece, a huge width never.
struct Layout {
  std::string_view indent = "  ";
  std::string_view cont = "        ";
  int64_t width = 80;
  std::string_view open = "(";  // around the net of a named connection
  std::string_view close = ")";
  bool blankBefore = false;
  std::string_view commentBefore{};
  std::string_view commentAfter{};
};

constexpr int64_t noWrap = int64_t{1} << 40;

constexpr std::array<std::string_view, 4> baseComments{
    "// hold fix", "// clock gating", "// spare cell",
    "/* timing-driven buffer */"};
constexpr std::array<std::string_view, 4> newComments{
    "// ECO: keep", "/* do not touch */", "// retimed", "// scan chain order"};

// The layout that holds for a whole module: its fixed parts (header,
// declarations, the top module) and the defaults of its items.
Layout moduleLayout(const Options& o, int64_t module) {
  if (o.kind != Kind::Reformat) return {};
  Rng r = rngFor(o, Salt::NewLayout, module, -1);
  constexpr std::array<std::string_view, 3> indents{"    ", "\t", " "};
  constexpr std::array<std::string_view, 3> opens{"(", "( ", " ("};
  constexpr std::array<std::string_view, 3> closes{")", " )", ")"};
  const int64_t k = below(r, 3);
  const int64_t p = below(r, 3);
  const std::string_view ind = indents[k];
  return {.indent = ind,
          .cont = ind == "\t" ? "\t\t" : "            ",
          .width = below(r, 2) == 0 ? 0 : 150,
          .open = opens[p],
          .close = closes[p]};
}

Layout itemLayout(const Options& o, const Module& m, int64_t i,
                  const Layout& mod) {
  Rng b = rngFor(o, Salt::BaseLayout, m.index, i);
  const std::string_view baseComment =
      below(b, 1000) < 5 ? baseComments[below(b, baseComments.size())] : "";
  if (o.kind != Kind::Reformat) return {.commentBefore = baseComment};
  Rng r = rngFor(o, Salt::NewLayout, m.index, i);
  Layout l = mod;
  const int64_t wrap = below(r, 100);
  l.width = wrap < 40 ? noWrap : wrap < 60 ? 0 : 60 + below(r, 60);
  if (!baseComment.empty()) {
    const int64_t fate = below(r, 10);  // dropped, reworded or kept
    l.commentBefore = fate < 4   ? ""
                      : fate < 7 ? newComments[below(r, newComments.size())]
                                 : baseComment;
  } else if (below(r, 1000) < 5) {
    l.commentBefore = newComments[below(r, newComments.size())];
  }
  l.blankBefore = below(r, 100) == 0;
  l.commentAfter = below(r, 200) == 0 ? "  // checked" : "";
  return l;
}

// A statement as the pieces between which a line may be broken; a piece's
// leading space is dropped when it starts a continuation line.
struct Pieces {
  std::string text{};
  std::vector<int64_t> ends{};
};

void clear(Pieces& p) {
  p.text.clear();
  p.ends.clear();
}

void endPiece(Pieces& p) { p.ends.push_back(std::ssize(p.text)); }

void wrap(Out& out, const Pieces& p, const Layout& l) {
  put(out, l.indent);
  int64_t col = std::ssize(l.indent);
  int64_t start = 0;
  for (int64_t end : p.ends) {
    std::string_view s(p.text.data() + start, end - start);
    if (start > 0 && col + std::ssize(s) > l.width) {
      put(out, "\n");
      put(out, l.cont);
      col = std::ssize(l.cont);
      if (s.starts_with(' ')) s.remove_prefix(1);
    }
    put(out, s);
    col += std::ssize(s);
    start = end;
  }
}

void instancePieces(Pieces& p, const Module& m, const Item& it,
                    const Layout& l) {
  const Cell& c = cells[it.cell];
  p.text += c.name;
  p.text += ' ';
  if (c.reg) {
    p.text += '\\';
    p.text += m.hier;
    p.text += "/s";
    appendNum(p.text, it.index / 32);
    p.text += "_reg[";
    appendNum(p.text, it.index % 32);
    p.text += "] ";
  } else {
    p.text += 'U';
    appendNum(p.text, it.index);
  }
  p.text += " (";
  endPiece(p);
  for (int64_t k = 0; k < it.pinCount; ++k) {
    p.text += " .";
    p.text += it.pins[k].name;
    p.text += l.open;
    appendNet(p.text, m, it.pins[k].net);
    p.text += l.close;
    if (k + 1 < it.pinCount) p.text += ',';
    endPiece(p);
  }
  p.text += " );";
  endPiece(p);
}

void assignPieces(Pieces& p, const Module& m, int64_t lhs, int64_t rhs) {
  p.text += "assign ";
  appendNet(p.text, m, lhs);
  p.text += " =";
  endPiece(p);
  p.text += ' ';
  appendNet(p.text, m, rhs);
  p.text += ';';
  endPiece(p);
}

void writeStatement(Out& out, const Pieces& p, const Layout& l) {
  if (l.blankBefore) put(out, "\n");
  if (!l.commentBefore.empty()) {
    put(out, l.indent);
    put(out, l.commentBefore);
    put(out, "\n");
  }
  wrap(out, p, l);
  put(out, l.commentAfter);
  put(out, "\n");
}

void writeItem(Out& out, Pieces& p, const Module& m, const Item& it,
               const Layout& l) {
  clear(p);
  if (it.isAssign) {
    assignPieces(p, m, it.index, it.rhs);
  } else {
    instancePieces(p, m, it, l);
  }
  writeStatement(out, p, l);
}

enum class EditKind { PinNet, Insert, Delete, Assign };

struct LocalEdit {
  int64_t module = 0;
  int64_t item = 0;
  EditKind kind = EditKind::PinNet;
  int64_t number = 0;
};

// A block of items [start, end) of one module, written before the item
// `anchor` instead of in its place.
struct Move {
  int64_t start = 0;
  int64_t end = 0;
  int64_t anchor = 0;
};

struct Plan {
  std::vector<Module> modules{};   // the leaves
  std::vector<LocalEdit> edits{};  // sorted by module, then item
};

constexpr int64_t localEdits = 12;
constexpr int64_t scatterPerMille = 50;
constexpr int64_t reorderBlocks = 36;

// Bytes per item in the base layout, from items spread over the module
// (names grow longer towards its end), counting its share of the wire
// declarations as well.
int64_t bytesPerItem(const Options& o, const Module& m) {
  Options base = o;
  base.kind = Kind::Base;
  Out out;
  Pieces p;
  std::string name;
  constexpr int64_t samples = 2000;
  const Layout mod = moduleLayout(base, m.index);
  for (int64_t s = 0; s < samples; ++s) {
    const int64_t i = s * m.items / samples;
    writeItem(out, p, m, makeItem(base, m, i), itemLayout(base, m, i, mod));
    name.clear();
    appendNet(name, m, i);
    out.bytes += std::ssize(name) + 2;
  }
  return std::max<int64_t>(1, out.bytes / samples);
}

// Scales the leaves to the requested size: a guess, then two corrections
// from measured samples.
std::vector<Module> sizeModules(const Options& o) {
  std::vector<Module> ms(leaves.begin(), leaves.end());
  int64_t perItem = 64;
  for (int round = 0; round < 3; ++round) {
    for (int64_t k = 0; k < std::ssize(ms); ++k) {
      ms[k].index = k;
      ms[k].items = std::max(minItems, o.size / 100 * ms[k].weight / perItem);
    }
    perItem = bytesPerItem(o, ms[0]);
  }
  return ms;
}

// Finds from item `i` on (wrapping round the module) one of the wanted sort.
int64_t findItem(const Options& o, const Module& m, int64_t i, bool assign) {
  for (int64_t k = 0; k < m.items; ++k) {
    const int64_t j = (i + k) % m.items;
    if (makeItem(o, m, j).isAssign == assign) return j;
  }
  return i;
}

// A dozen edits at evenly spread places of the whole body, cycling through
// the four sorts.
std::vector<LocalEdit> planEdits(const Options& o,
                                 const std::vector<Module>& ms) {
  int64_t total = 0;
  for (const Module& m : ms) total += m.items;
  std::vector<LocalEdit> edits;
  for (int64_t e = 0; e < localEdits; ++e) {
    int64_t at = (2 * e + 1) * total / (2 * localEdits);
    int64_t mod = 0;
    while (at >= ms[mod].items) at -= ms[mod++].items;
    const EditKind kind = static_cast<EditKind>(e % 4);
    if (kind == EditKind::PinNet) at = findItem(o, ms[mod], at, false);
    if (kind == EditKind::Assign) at = findItem(o, ms[mod], at, true);
    edits.push_back({mod, at, kind, e});
  }
  std::sort(edits.begin(), edits.end(), [](const auto& a, const auto& b) {
    return std::pair(a.module, a.item) < std::pair(b.module, b.item);
  });
  return edits;
}

// `count` blocks of 200 to 500 items (fewer in small modules), one from
// each of `count` equal stretches of the module, each moved into another
// stretch.
std::vector<Move> planMoves(const Options& o, const Module& m, int64_t count) {
  std::vector<Move> moves;
  if (count < 2) return moves;
  const int64_t stretch = m.items / count;
  if (stretch < 6) return moves;
  Rng r = rngFor(o, Salt::Reorder, m.index, 0);
  for (int64_t s = 0; s < count; ++s) {
    const int64_t len = std::min(200 + below(r, 301), stretch / 3);
    const int64_t start = s * stretch + below(r, stretch - len);
    const int64_t to = (s + 1 + below(r, count - 1)) % count;
    moves.push_back({start, start + len, to * stretch + below(r, stretch)});
  }
  return moves;
}

struct Writer {
  Out& out;
  Pieces& p;
  const Options& o;
  const Plan& plan;
};

void writeBodyItem(Writer& w, const Module& m, int64_t i, const Layout& mod,
                   std::vector<LocalEdit>::const_iterator& edit) {
  Item it = makeItem(w.o, m, i);
  const Layout l = itemLayout(w.o, m, i, mod);
  if (w.o.kind == Kind::Scattered && !it.isAssign) {
    Rng r = rngFor(w.o, Salt::Scatter, m.index, i);
    if (below(r, 1000) < scatterPerMille) changePin(r, m, it);
  }
  while (edit != w.plan.edits.end() &&
         std::pair(edit->module, edit->item) < std::pair(m.index, i)) {
    ++edit;
  }
  const bool edited = w.o.kind == Kind::Local && edit != w.plan.edits.end() &&
                      edit->module == m.index && edit->item == i;
  if (!edited) {
    writeItem(w.out, w.p, m, it, l);
    return;
  }
  Rng r = rngFor(w.o, Salt::Edit, m.index, i);
  switch (edit->kind) {
    case EditKind::Delete:
      return;
    case EditKind::PinNet:
      changePin(r, m, it);
      break;
    case EditKind::Assign:
      it.rhs = otherNet(r, m, i, it.rhs);
      break;
    case EditKind::Insert:
      break;
  }
  writeItem(w.out, w.p, m, it, l);
  if (edit->kind != EditKind::Insert) return;
  clear(w.p);
  w.p.text += "BUFX4 U_eco_";
  appendNum(w.p.text, edit->number);
  w.p.text += " (";
  endPiece(w.p);
  w.p.text += " .A(";
  appendNet(w.p.text, m, pickNet(r, m, i));
  w.p.text += "),";
  endPiece(w.p);
  w.p.text += " .Y(eco_n";
  appendNum(w.p.text, edit->number);
  w.p.text += ") );";
  endPiece(w.p);
  writeStatement(w.out, w.p, {});
}

// The items in file order: in order, or for `reorder` with the moved blocks
// taken out and written before their anchors.
void writeBody(Writer& w, const Module& m, const Layout& mod) {
  auto edit = w.plan.edits.cbegin();
  std::vector<Move> moves;
  if (w.o.kind == Kind::Reorder) {
    int64_t total = 0;
    for (const Module& x : w.plan.modules) total += x.items;
    moves = planMoves(w.o, m, (reorderBlocks * m.items + total / 2) / total);
  }
  std::vector<Move> byAnchor = moves;
  std::stable_sort(
      byAnchor.begin(), byAnchor.end(),
      [](const Move& a, const Move& b) { return a.anchor < b.anchor; });
  auto next = moves.cbegin();
  auto anchor = byAnchor.cbegin();
  for (int64_t i = 0; i <= m.items;) {
    for (; anchor != byAnchor.cend() && anchor->anchor <= i; ++anchor) {
      for (int64_t j = anchor->start; j < anchor->end; ++j) {
        writeBodyItem(w, m, j, mod, edit);
      }
    }
    if (i == m.items) break;
    if (next != moves.cend() && next->start == i) {
      i = next->end;
      ++next;
      continue;
    }
    writeBodyItem(w, m, i, mod, edit);
    ++i;
  }
}

// "<keyword> a, b, c;" over as many lines as the layout wants.
void writeList(Writer& w, std::string_view keyword,
               const std::vector<std::string>& names, const Layout& l) {
  clear(w.p);
  w.p.text += keyword;
  for (int64_t k = 0; k < std::ssize(names); ++k) {
    if (k > 0) endPiece(w.p);
    w.p.text += ' ';
    w.p.text += names[k];
    w.p.text += k + 1 < std::ssize(names) ? "," : ";";
  }
  endPiece(w.p);
  writeStatement(w.out, w.p, l);
}

std::vector<std::string> busNames(std::string_view bus, int64_t n) {
  std::vector<std::string> names;
  for (int64_t k = 0; k < n; ++k) {
    std::string s = "\\";
    s += bus;
    s += '[';
    appendNum(s, k);
    s += "] ";
    names.push_back(s);
  }
  return names;
}

// "module NAME ( ports );" and the port declarations.
void writeHeader(Writer& w, std::string_view name, const Layout& l) {
  const std::vector<std::string> ins = busNames("din", leafPorts);
  const std::vector<std::string> outs = busNames("dout", leafPorts);
  std::vector<std::string> ports{"clk", "rst_n", "scan_en"};
  ports.insert(ports.end(), ins.begin(), ins.end());
  ports.insert(ports.end(), outs.begin(), outs.end());
  clear(w.p);
  w.p.text += "module ";
  w.p.text += name;
  w.p.text += " (";
  endPiece(w.p);
  for (int64_t k = 0; k < std::ssize(ports); ++k) {
    w.p.text += ' ';
    w.p.text += ports[k];
    if (k + 1 < std::ssize(ports)) w.p.text += ',';
    endPiece(w.p);
  }
  w.p.text += " );";
  endPiece(w.p);
  Layout head = l;
  head.indent = "";
  head.cont = l.indent;
  put(w.out, "\n");
  writeStatement(w.out, w.p, head);
  for (std::string_view port : {"clk", "rst_n", "scan_en"}) {
    writeList(w, "input", {std::string(port)}, l);
  }
  writeList(w, "input", ins, l);
  writeList(w, "output", outs, l);
  put(w.out, "`ifdef NETGEN_POWER_PINS\n");
  writeList(w, "supply1", {"VDD"}, l);
  writeList(w, "supply0", {"VSS"}, l);
  put(w.out, "`endif\n");
}

// Wire declarations of every net of the module, in statements of a few
// names or of hundreds, as synthesis tools write them.
void writeWires(Writer& w, const Module& m, const Layout& l) {
  std::vector<std::string> names;
  int64_t net = 0;
  for (int64_t chunk = 0; net < m.items; ++chunk) {
    Rng r = rngFor(w.o, Salt::Decl, m.index, chunk);
    const int64_t n = below(r, 10) < 3 ? 1 + below(r, 10) : 100 + below(r, 900);
    names.clear();
    for (int64_t k = 0; k < n && net < m.items; ++k, ++net) {
      std::string s;
      appendNet(s, m, net);
      names.push_back(s);
    }
    writeList(w, "wire", names, l);
  }
}

void writeLeaf(Writer& w, const Module& m) {
  const Layout l = moduleLayout(w.o, m.index);
  writeHeader(w, m.name, l);
  writeWires(w, m, l);
  put(w.out, "\n");
  writeBody(w, m, l);
  for (int64_t k = 0; k < leafPorts; ++k) {
    clear(w.p);
    w.p.text += "assign \\dout[";
    appendNum(w.p.text, k);
    w.p.text += "]  =";
    endPiece(w.p);
    w.p.text += ' ';
    appendNet(w.p.text, m, m.items - 1 - k * 7 % m.items);
    w.p.text += ';';
    endPiece(w.p);
    writeStatement(w.out, w.p, l);
  }
  put(w.out, "endmodule\n");
}

// chip_top: the leaves in a chain, each one's outputs feeding the next.
void writeTop(Writer& w) {
  const Layout l = moduleLayout(w.o, std::ssize(w.plan.modules));
  writeHeader(w, "chip_top", l);
  for (const Module& m : w.plan.modules) {
    writeList(w, "wire", busNames(std::string(m.name) + "_dout", leafPorts), l);
  }
  std::string prev = "din";
  for (const Module& m : w.plan.modules) {
    const std::string outs = std::string(m.name) + "_dout";
    clear(w.p);
    w.p.text += m.name;
    w.p.text += " u_";
    w.p.text += m.name;
    w.p.text += " (";
    endPiece(w.p);
    for (std::string_view port : {"clk", "rst_n", "scan_en"}) {
      w.p.text += " .";
      w.p.text += port;
      w.p.text += l.open;
      w.p.text += port;
      w.p.text += l.close;
      w.p.text += ',';
      endPiece(w.p);
    }
    for (int64_t k = 0; k < 2 * leafPorts; ++k) {
      const bool in = k < leafPorts;
      const int64_t bit = k % leafPorts;
      w.p.text += in ? " .\\din[" : " .\\dout[";
      appendNum(w.p.text, bit);
      w.p.text += "] ";
      w.p.text += l.open;
      w.p.text += '\\';
      w.p.text += in ? prev : outs;
      w.p.text += '[';
      appendNum(w.p.text, bit);
      w.p.text += "] ";
      w.p.text += l.close;
      if (k + 1 < 2 * leafPorts) w.p.text += ',';
      endPiece(w.p);
    }
    w.p.text += " );";
    endPiece(w.p);
    writeStatement(w.out, w.p, l);
    prev = outs;
  }
  for (int64_t k = 0; k < leafPorts; ++k) {
    clear(w.p);
    w.p.text += "assign \\dout[";
    appendNum(w.p.text, k);
    w.p.text += "]  = \\";
    w.p.text += prev;
    w.p.text += '[';
    appendNum(w.p.text, k);
    w.p.text += "] ;";
    endPiece(w.p);
    writeStatement(w.out, w.p, l);
  }
  put(w.out, "endmodule\n");
}

void writeFile(Out& out, const Options& o) {
  Plan plan{.modules = sizeModules(o)};
  if (o.kind == Kind::Local) plan.edits = planEdits(o, plan.modules);
  Pieces p;
  Writer w{out, p, o, plan};
  std::string head =
      o.kind == Kind::Reformat
          ? "/*\n * Synthetic gate-level netlist, re-formatted.\n */\n"
          : "// Synthetic gate-level netlist written by skein_netgen\n";
  head += "// seed ";
  appendNum(head, static_cast<int64_t>(o.seed));
  head += ", size ";
  appendNum(head, o.size);
  head += "\n`timescale 1ns / 1ps\n";
  put(out, head);
  for (const Module& m : plan.modules) writeLeaf(w, m);
  writeTop(w);
}

constexpr std::string_view usage =
    "usage: skein_netgen --size N[k|M|G] [--seed N] "
    "[--kind base|reformat|local|scattered|reorder] > file.v\n";

bool parseSize(std::string_view s, int64_t& size) {
  int64_t n = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), n);
  if (r.ec != std::errc{} || n <= 0) return false;
  const std::string_view unit(r.ptr, s.data() + s.size());
  int shift = 0;
  if (unit == "k" || unit == "K") {
    shift = 10;
  } else if (unit == "M") {
    shift = 20;
  } else if (unit == "G") {
    shift = 30;
  } else if (!unit.empty()) {
    return false;
  }
  if (n > (int64_t{1} << (50 - shift))) return false;
  size = n << shift;
  return true;
}

bool parseKind(std::string_view s, Kind& kind) {
  constexpr std::array<std::pair<std::string_view, Kind>, 5> kinds{{
      {"base", Kind::Base},
      {"reformat", Kind::Reformat},
      {"local", Kind::Local},
      {"scattered", Kind::Scattered},
      {"reorder", Kind::Reorder},
  }};
  for (const auto& [name, k] : kinds) {
    if (s == name) {
      kind = k;
      return true;
    }
  }
  return false;
}

// Empty when the arguments are sound, else the message for the user.
std::string parseArgs(const std::vector<std::string_view>& args, Options& o) {
  for (int64_t k = 0; k < std::ssize(args); k += 2) {
    const std::string_view a = args[k];
    if (k + 1 >= std::ssize(args))
      return "missing value after " + std::string(a);
    const std::string_view v = args[k + 1];
    if (a == "--size") {
      if (!parseSize(v, o.size)) return "bad size: " + std::string(v);
    } else if (a == "--seed") {
      auto r = std::from_chars(v.data(), v.data() + v.size(), o.seed);
      if (r.ec != std::errc{} || r.ptr != v.data() + v.size()) {
        return "bad seed: " + std::string(v);
      }
    } else if (a == "--kind") {
      if (!parseKind(v, o.kind)) return "bad kind: " + std::string(v);
    } else {
      return "unknown option: " + std::string(a);
    }
  }
  return o.size > 0 ? "" : "--size is required";
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
    std::fputs(usage.data(), stdout);
    return 0;
  }
  Options o;
  if (const std::string err = parseArgs(args, o); !err.empty()) {
    std::fprintf(stderr, "skein_netgen: %s\n%s", err.c_str(), usage.data());
    return 2;
  }
  Out out{.file = stdout};
  writeFile(out, o);
  flush(out);
  if (out.failed || std::fflush(stdout) != 0) {
    std::fputs("skein_netgen: cannot write the output\n", stderr);
    return 1;
  }
  return 0;
}
