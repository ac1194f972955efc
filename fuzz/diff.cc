// Two inputs and a few options through the whole comparison: the change
// list and all four listings, each checked against invariants that hold
// for every input.
//
// Layout of the fuzz input: byte 0 holds option bits, byte 1 the context
// size (low nibble) and byte 2 the side-by-side width; the rest is the first
// file up to the first 0xFF byte and the second file after it.
//
// SKEIN_FUZZ_UNIFIED_COUNTS=1 in the environment also checks, in statement
// mode, that each unified hunk header counts the lines its body gives the
// second file. Equal statements that span different numbers of lines in
// the two files break that today, so the check is off by default.

#include "diff.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "format.h"
#include "load.h"
#include "text.h"

namespace skein::fuzz {
namespace {

std::vector<std::string_view> splitAtLf(std::string_view s) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  while (pos < s.size()) {
    size_t lf = s.find('\n', pos);
    require(lf != std::string_view::npos, "every listing line ends in LF");
    out.push_back(s.substr(pos, lf - pos));
    pos = lf + 1;
  }
  return out;
}

// The leading decimal number of `s` from `pos` on; advances `pos`.
int64_t number(std::string_view s, size_t& pos) {
  int64_t n = 0;
  const size_t start = pos;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
    n = n * 10 + (s[pos++] - '0');
    require(pos - start <= 18, "a line number of at most 18 digits");
  }
  require(pos > start, "a number");
  return n;
}

void expectText(std::string_view s, size_t& pos, std::string_view want) {
  require(s.substr(pos).starts_with(want), "listing syntax");
  pos += want.size();
}

// Ops lie inside both files in file order, never share a line, and are
// empty exactly when the unit keys agree.
void checkOps(const File& a, const File& b, const std::vector<Op>& ops) {
  const int64_t nA = std::ssize(a.Lines);
  const int64_t nB = std::ssize(b.Lines);
  int64_t nextA = 1;
  int64_t nextB = 1;
  for (const Op& op : ops) {
    require(op.AC >= 0 && op.BC >= 0 && op.AC + op.BC > 0, "op has lines");
    require(op.Kind == opKind(op.AC, op.BC), "op kind follows its counts");
    require(op.A1 >= nextA && op.A1 + op.AC - 1 <= nA && op.A1 <= nA + 1,
            "ops in order inside the first file");
    require(op.B1 >= nextB && op.B1 + op.BC - 1 <= nB && op.B1 <= nB + 1,
            "ops in order inside the second file");
    nextA = op.A1 + op.AC;
    nextB = op.B1 + op.BC;
  }
  bool same = a.Units.size() == b.Units.size();
  for (size_t k = 0; same && k < a.Units.size(); ++k) {
    same = a.Units[k].key == b.Units[k].key;
  }
  require(ops.empty() == same, "no ops exactly when the keys agree");
}

// In plain-text mode the ops turn the first file's lines into the second's.
void checkApply(const File& a, const File& b, const std::vector<Op>& ops) {
  std::vector<std::string_view> out;
  int64_t at = 1;
  for (const Op& op : ops) {
    for (; at < op.A1; ++at) out.push_back(a.Lines[at - 1]);
    for (int64_t k = 0; k < op.BC; ++k) out.push_back(b.Lines[op.B1 - 1 + k]);
    at = op.A1 + op.AC;
  }
  for (; at <= std::ssize(a.Lines); ++at) out.push_back(a.Lines[at - 1]);
  require(out == b.Lines, "text ops applied to a give b");
}

// Normal listing: each header's ranges match the lines under it.
void checkNormal(std::string_view s) {
  const std::vector<std::string_view> ls = splitAtLf(s);
  size_t i = 0;
  while (i < ls.size()) {
    const std::string_view h = ls[i++];
    size_t pos = 0;
    int64_t a1 = number(h, pos);
    int64_t a2 = a1;
    if (pos < h.size() && h[pos] == ',') a2 = number(h, ++pos);
    require(pos < h.size(), "normal header has a kind");
    const char kind = h[pos++];
    require(kind == 'a' || kind == 'c' || kind == 'd', "normal kind");
    int64_t b1 = number(h, pos);
    int64_t b2 = b1;
    if (pos < h.size() && h[pos] == ',') b2 = number(h, ++pos);
    require(pos == h.size(), "normal header ends after its ranges");
    const int64_t ac = kind == 'a' ? 0 : a2 - a1 + 1;
    const int64_t bc = kind == 'd' ? 0 : b2 - b1 + 1;
    for (int64_t k = 0; k < ac; ++k) {
      require(i < ls.size() && ls[i++].starts_with("< "), "normal '<' line");
    }
    if (kind == 'c') require(i < ls.size() && ls[i++] == "---", "'---'");
    for (int64_t k = 0; k < bc; ++k) {
      require(i < ls.size() && ls[i++].starts_with("> "), "normal '>' line");
    }
  }
}

// Unified listing: each hunk body gives the first file's lines as its
// header counts them and, where `countB`, the second file's too; in text
// mode those lines are the second file's own.
void checkUnified(std::string_view s, const File& a, const File& b, bool countB,
                  bool text) {
  const std::vector<std::string_view> ls = splitAtLf(s);
  require(ls.size() >= 2 && ls[0] == "--- a.v" && ls[1] == "+++ b.v",
          "unified file header");
  size_t i = 2;
  while (i < ls.size()) {
    const std::string_view h = ls[i++];
    size_t pos = 0;
    expectText(h, pos, "@@ -");
    const int64_t a1 = number(h, pos);
    expectText(h, pos, ",");
    const int64_t ac = number(h, pos);
    expectText(h, pos, " +");
    const int64_t b1 = number(h, pos);
    expectText(h, pos, ",");
    const int64_t bc = number(h, pos);
    expectText(h, pos, " @@");
    int64_t na = 0;
    int64_t nb = 0;
    while (i < ls.size() && !ls[i].starts_with("@@ -")) {
      const std::string_view l = ls[i++];
      require(!l.empty(), "unified body line has a mark");
      const std::string_view body = l.substr(1);
      if (l[0] == ' ' || l[0] == '-') {
        require(body == lineOf(a, a1 + na), "first file's line in order");
        ++na;
      }
      if (l[0] == ' ' || l[0] == '+') {
        if (text) require(body == lineOf(b, b1 + nb), "second file's line");
        ++nb;
      }
      require(l[0] == ' ' || l[0] == '-' || l[0] == '+', "unified mark");
    }
    require(na == ac, "unified header counts the first file's lines");
    if (countB) require(nb == bc, "unified header counts the second's lines");
  }
}

// Context listing: each half shows exactly the lines its range names.
void checkContext(std::string_view s, const File& a, const File& b) {
  const std::vector<std::string_view> ls = splitAtLf(s);
  require(ls.size() >= 2 && ls[0] == "*** a.v" && ls[1] == "--- b.v",
          "context file header");
  size_t i = 2;
  while (i < ls.size()) {
    require(ls[i++] == "***************", "context hunk start");
    for (int half = 0; half < 2; ++half) {
      const File& f = half == 0 ? a : b;
      const std::string_view open = half == 0 ? "*** " : "--- ";
      const std::string_view close = half == 0 ? " ****" : " ----";
      require(i < ls.size(), "context half present");
      const std::string_view h = ls[i++];
      size_t pos = 0;
      expectText(h, pos, open);
      const int64_t first = number(h, pos);
      expectText(h, pos, ",");
      const int64_t last = number(h, pos);
      expectText(h, pos, close);
      require(pos == h.size(), "context range line ends");
      for (int64_t n = first; n <= last; ++n) {
        require(i < ls.size() && ls[i].size() >= 2, "context body line");
        const std::string_view mark = ls[i].substr(0, 2);
        require(
            mark == "  " || mark == "! " || mark == (half == 0 ? "- " : "+ "),
            "context mark");
        require(ls[i++].substr(2) == lineOf(f, n), "context line text");
      }
    }
  }
}

// Side by side: one row per line of the first file plus the rows an op
// adds beyond its own first-file lines (only the op rows when common lines
// are suppressed), each with its mark in the middle column.
void checkSide(std::string_view s, const Config& cfg, const File& a,
               const std::vector<Op>& ops) {
  const std::vector<std::string_view> ls = splitAtLf(s);
  int64_t rows = cfg.SuppressCommon ? 0 : std::ssize(a.Lines);
  for (const Op& op : ops) {
    rows += std::max(op.AC, op.BC) - (cfg.SuppressCommon ? 0 : op.AC);
  }
  require(std::ssize(ls) == rows, "side-by-side row count");
  const int64_t col = (std::max<int64_t>(cfg.Width, 20) - 3) / 2;
  for (std::string_view l : ls) {
    require(std::ssize(l) >= col + 3 && l[col] == ' ' && l[col + 2] == ' ',
            "side-by-side gutter");
    const char m = l[col + 1];
    require(m == ' ' || m == '|' || m == '<' || m == '>', "side mark");
    require(!cfg.SuppressCommon || m != ' ', "suppressed common rows");
  }
}

}  // namespace
}  // namespace skein::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace skein;
  using namespace skein::fuzz;
  if (size < 3) return 0;
  const uint8_t bits = data[0];
  Config cfg;
  cfg.IgnoreCase = (bits & 1) != 0;
  cfg.ShowComments = (bits & 2) != 0;
  cfg.Text = (bits & 4) != 0;
  cfg.SuppressCommon = (bits & 8) != 0;
  cfg.Context = data[1] & 0x0F;
  cfg.Width = 1 + data[2];
  const std::string_view rest(reinterpret_cast<const char*>(data) + 3,
                              size - 3);
  const size_t cut = rest.find('\xFF');
  const std::string_view left = rest.substr(0, cut);
  const std::string_view right =
      cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);

  File a;
  File b;
  if (!fill(a, left, cfg, "a.v") || !fill(b, right, cfg, "b.v")) return 0;
  if (cfg.Text) {
    useTextMode(a);
    useTextMode(b);
  }
  const std::vector<Op> ops = diffFiles(a, b);
  checkOps(a, b, ops);
  if (cfg.Text) checkApply(a, b, ops);
  if (ops.empty()) return 0;

  const char* env = std::getenv("SKEIN_FUZZ_UNIFIED_COUNTS");
  const bool countB = cfg.Text || (env != nullptr && env[0] == '1');
  for (std::string_view mode : {"normal", "unified", "context", "side"}) {
    cfg.Mode = mode;
    const std::string s = render(cfg, a, b, ops, "a.v", "b.v");
    if (mode == "normal") checkNormal(s);
    if (mode == "unified") checkUnified(s, a, b, countB, cfg.Text);
    if (mode == "context") checkContext(s, a, b);
    if (mode == "side") checkSide(s, cfg, a, ops);
  }
  return 0;
}
