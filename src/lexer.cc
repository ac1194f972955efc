#include "lexer.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "unicode.h"

namespace skein {
namespace {

// Byte classes for the scanner.
constexpr uint8_t identStart = 1;
constexpr uint8_t identChar = 2;
constexpr uint8_t numberChar = 4;
constexpr uint8_t escapeStop = 8;  // ends an escaped identifier
constexpr uint8_t blank = 16;      // white space other than a line feed
constexpr uint8_t space = 32;      // any white space

constexpr std::array<uint8_t, 256> byteClasses = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    uint8_t k = 0;
    if (letter || c == '_') k |= identStart | identChar | numberChar;
    if (digit) k |= identChar | numberChar;
    if (c == '$' || c == '.' || c == '\\') k |= identChar;
    if (c == '\'' || c == '.') k |= numberChar;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') k |= escapeStop;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      k |= blank | space;
    }
    if (c == '\n') k |= space;
    t[c] = k;
  }
  return t;
}();

constexpr bool has(unsigned char c, uint8_t cls) {
  return (byteClasses[c] & cls) != 0;
}

#if defined(__SSE2__)
// A mask of the bytes of v in [lo, hi], as 0xFF in each such byte. SSE2
// compares signed bytes only: shifting both sides by 0x80 turns the
// unsigned range test into a signed one.
inline __m128i inRange(__m128i v, char lo, char hi) {
  const __m128i t = _mm_xor_si128(_mm_sub_epi8(v, _mm_set1_epi8(lo)),
                                  _mm_set1_epi8(static_cast<char>(0x80)));
  return _mm_cmplt_epi8(t,
                        _mm_set1_epi8(static_cast<char>((hi - lo + 1) ^ 0x80)));
}

// The identChar bytes of 16 bytes at p, a bit each.
inline uint32_t identBits(const char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i lower = _mm_or_si128(v, _mm_set1_epi8(0x20));
  __m128i m = _mm_or_si128(inRange(lower, 'a', 'z'), inRange(v, '0', '9'));
  m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8('_')));
  m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8('$')));
  m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8('.')));
  m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
  return static_cast<uint32_t>(_mm_movemask_epi8(m));
}
#endif

// Where the run of identChar bytes from i ends (n at the latest). Names
// are most of a netlist's bytes: sixteen at a time where SSE2 is there
// (every x86-64), which also keeps the position out of memory in the
// flattened scan.
int64_t identEnd(const char* s, int64_t i, int64_t n) {
  // A pin name is often one letter (".A("): one byte settles those.
  if (i < n && !has(static_cast<unsigned char>(s[i]), identChar)) return i;
#if defined(__SSE2__)
  while (i + 16 <= n) {
    const uint32_t stop = ~identBits(s + i) & 0xFFFFu;
    if (stop != 0) return i + __builtin_ctz(stop);
    i += 16;
  }
#endif
  while (i < n && has(static_cast<unsigned char>(s[i]), identChar)) ++i;
  return i;
}

// Where an escaped name from i ends: at the first escapeStop byte (n at
// the latest). Gate-level netlists name most bus bits so (\din[3]).
int64_t escapeEnd(const char* s, int64_t i, int64_t n) {
#if defined(__SSE2__)
  while (i + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i m =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                                  _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))),
                     _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')),
                                  _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
    const auto stop = static_cast<uint32_t>(_mm_movemask_epi8(m));
    if (stop != 0) return i + __builtin_ctz(stop);
    i += 16;
  }
#endif
  while (i < n && !has(static_cast<unsigned char>(s[i]), escapeStop)) ++i;
  return i;
}

// The first byte at or after i that is no white space (n at the latest),
// and the line feeds passed on the way.
struct SpaceEnd {
  int64_t pos = 0;
  int64_t feeds = 0;
};

SpaceEnd spaceEnd(const char* s, int64_t i, int64_t n) {
  // Most tokens of a netlist follow the last with no white space between
  // ("(n1)", ".A(") or with one space ("U1 (", ", .B"): a byte or two
  // settles those without a wide compare.
  if (i < n && !has(static_cast<unsigned char>(s[i]), space)) return {i, 0};
  if (i + 1 < n && s[i] == ' ' &&
      !has(static_cast<unsigned char>(s[i + 1]), space)) {
    return {i + 1, 0};
  }
  int64_t feeds = 0;
#if defined(__SSE2__)
  while (i + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i lf = _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'));
    // Tab, line feed, vertical tab, form feed and carriage return are 9 to
    // 13.
    const __m128i space = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                                       inRange(v, '\t', '\r'));
    const uint32_t stop =
        ~static_cast<uint32_t>(_mm_movemask_epi8(space)) & 0xFFFFu;
    auto lfs = static_cast<uint32_t>(_mm_movemask_epi8(lf));
    if (stop != 0) {
      const int k = __builtin_ctz(stop);
      lfs &= (uint32_t{1} << k) - 1;
      for (; lfs != 0; lfs &= lfs - 1) ++feeds;
      return {i + k, feeds};
    }
    for (; lfs != 0; lfs &= lfs - 1) ++feeds;
    i += 16;
  }
#endif
  for (; i < n; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '\n') {
      ++feeds;
    } else if (!has(c, blank)) {
      break;
    }
  }
  return {i, feeds};
}

// The texts of bytes 0x80 to 0xFF read as Latin-1 and written as UTF-8, two
// bytes each, so that a high byte's token can view constant storage.
constexpr std::array<char, 256> latin1Texts = [] {
  std::array<char, 256> t{};
  for (int b = 0x80; b < 0x100; ++b) {
    const int k = 2 * (b - 0x80);
    t[k] = static_cast<char>(b < 0xC0 ? 0xC2 : 0xC3);
    t[k + 1] = static_cast<char>(b < 0xC0 ? b : b - 0x40);
  }
  return t;
}();

std::string_view latin1Text(unsigned char b) {
  return {latin1Texts.data() + 2 * (b - 0x80), 2};
}

// `s` without the Unicode white space at its end. The last character is
// found by stepping back over continuation bytes to a lead byte and decoding
// from there; if that does not decode to exactly the remaining bytes, the
// tail is not a valid character and trimming stops, which is also where a
// forward decoder would see the invalid bytes.
std::string_view trimEnd(std::string_view s) {
  while (!s.empty()) {
    const auto last = static_cast<unsigned char>(s.back());
    if (last < 0x80) {
      if (last != ' ' && (last < 0x09 || last > 0x0D)) break;
      s.remove_suffix(1);
      continue;
    }
    int64_t start = std::ssize(s) - 1;
    while (start > 0 && std::ssize(s) - start < 4 &&
           (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
      --start;
    }
    const Utf8Char c = decodeAt(s, start);
    if (start + c.len != std::ssize(s) || !isWhiteSpace(c.cp)) break;
    s.remove_suffix(static_cast<size_t>(c.len));
  }
  return s;
}

Error lineError(int64_t line, std::string_view what) {
  return Error{.msg =
                   "line " + std::to_string(line) + ": " + std::string(what)};
}

bool endsStatement(std::string_view text, Keyword kw) {
  return kw == Keyword::EndModule || kw == Keyword::EndSpecify ||
         isByte(text, ';');
}

// Every reserved word of Verilog-2005 and SystemVerilog, sorted, with its
// class in a plain scan and its class under rtl. A plain scan knows only
// the words that shape modules, primitives, specify blocks and statements
// (the rest are None there, as identifiers are) and has no SystemVerilog
// blocks: the six SystemVerilog end keywords close a construct of their own
// there (BlockEnd), so that an end keyword after one wants no ';' and a file
// that ends in one is unterminated. Under rtl those six close their blocks,
// and the gate primitives stand apart from the other reserved words.
// "endmodule" is no BlockEnd in either: two in a row mean one of them is
// stray.
struct KeywordForm {
  std::string_view text{};
  Keyword plain = Keyword::None;
  Keyword rtl = Keyword::None;
};
constexpr KeywordForm keywords[] = {
    {"accept_on", Keyword::None, Keyword::Reserved},
    {"alias", Keyword::None, Keyword::Reserved},
    {"always", Keyword::None, Keyword::Reserved},
    {"always_comb", Keyword::None, Keyword::Reserved},
    {"always_ff", Keyword::None, Keyword::Reserved},
    {"always_latch", Keyword::None, Keyword::Reserved},
    {"and", Keyword::None, Keyword::Gate},
    {"assert", Keyword::None, Keyword::Reserved},
    {"assign", Keyword::None, Keyword::Reserved},
    {"assume", Keyword::None, Keyword::Reserved},
    {"automatic", Keyword::None, Keyword::Reserved},
    {"before", Keyword::None, Keyword::Reserved},
    {"begin", Keyword::None, Keyword::Reserved},
    {"bind", Keyword::None, Keyword::Reserved},
    {"bins", Keyword::None, Keyword::Reserved},
    {"binsof", Keyword::None, Keyword::Reserved},
    {"bit", Keyword::None, Keyword::Reserved},
    {"break", Keyword::None, Keyword::Reserved},
    {"buf", Keyword::None, Keyword::Gate},
    {"bufif0", Keyword::None, Keyword::Gate},
    {"bufif1", Keyword::None, Keyword::Gate},
    {"byte", Keyword::None, Keyword::Reserved},
    {"case", Keyword::None, Keyword::Reserved},
    {"casex", Keyword::None, Keyword::Reserved},
    {"casez", Keyword::None, Keyword::Reserved},
    {"cell", Keyword::None, Keyword::Reserved},
    {"chandle", Keyword::None, Keyword::Reserved},
    {"checker", Keyword::None, Keyword::Checker},
    {"class", Keyword::None, Keyword::Class},
    {"clocking", Keyword::None, Keyword::Reserved},
    {"cmos", Keyword::None, Keyword::Gate},
    {"config", Keyword::None, Keyword::Configuration},
    {"const", Keyword::None, Keyword::Reserved},
    {"constraint", Keyword::None, Keyword::Reserved},
    {"context", Keyword::None, Keyword::Reserved},
    {"continue", Keyword::None, Keyword::Reserved},
    {"cover", Keyword::None, Keyword::Reserved},
    {"covergroup", Keyword::None, Keyword::Reserved},
    {"coverpoint", Keyword::None, Keyword::Reserved},
    {"cross", Keyword::None, Keyword::Reserved},
    {"deassign", Keyword::None, Keyword::Reserved},
    {"default", Keyword::None, Keyword::Reserved},
    {"defparam", Keyword::None, Keyword::Reserved},
    {"design", Keyword::None, Keyword::Reserved},
    {"disable", Keyword::None, Keyword::Reserved},
    {"dist", Keyword::None, Keyword::Reserved},
    {"do", Keyword::None, Keyword::Reserved},
    {"edge", Keyword::None, Keyword::Reserved},
    {"else", Keyword::None, Keyword::Reserved},
    {"end", Keyword::BlockEnd, Keyword::BlockEnd},
    {"endcase", Keyword::BlockEnd, Keyword::BlockEnd},
    {"endchecker", Keyword::BlockEnd, Keyword::EndChecker},
    {"endclass", Keyword::BlockEnd, Keyword::EndClass},
    {"endclocking", Keyword::BlockEnd, Keyword::BlockEnd},
    {"endconfig", Keyword::BlockEnd, Keyword::EndConfiguration},
    {"endfunction", Keyword::BlockEnd, Keyword::BlockEnd},
    {"endgenerate", Keyword::BlockEnd, Keyword::BlockEnd},
    {"endgroup", Keyword::BlockEnd, Keyword::BlockEnd},
    {"endinterface", Keyword::BlockEnd, Keyword::EndInterface},
    {"endmodule", Keyword::EndModule, Keyword::EndModule},
    {"endpackage", Keyword::BlockEnd, Keyword::EndPackage},
    {"endprimitive", Keyword::EndPrimitive, Keyword::EndPrimitive},
    {"endprogram", Keyword::BlockEnd, Keyword::EndProgram},
    {"endproperty", Keyword::BlockEnd, Keyword::BlockEnd},
    {"endsequence", Keyword::BlockEnd, Keyword::BlockEnd},
    {"endspecify", Keyword::EndSpecify, Keyword::EndSpecify},
    {"endtable", Keyword::BlockEnd, Keyword::BlockEnd},
    {"endtask", Keyword::BlockEnd, Keyword::BlockEnd},
    {"enum", Keyword::None, Keyword::Reserved},
    {"event", Keyword::None, Keyword::Reserved},
    {"eventually", Keyword::None, Keyword::Reserved},
    {"expect", Keyword::None, Keyword::Reserved},
    {"export", Keyword::None, Keyword::Reserved},
    {"extends", Keyword::None, Keyword::Reserved},
    {"extern", Keyword::None, Keyword::Reserved},
    {"final", Keyword::None, Keyword::Reserved},
    {"first_match", Keyword::None, Keyword::Reserved},
    {"for", Keyword::None, Keyword::Reserved},
    {"force", Keyword::None, Keyword::Reserved},
    {"foreach", Keyword::None, Keyword::Reserved},
    {"forever", Keyword::None, Keyword::Reserved},
    {"fork", Keyword::None, Keyword::Reserved},
    {"forkjoin", Keyword::None, Keyword::Reserved},
    {"function", Keyword::None, Keyword::Reserved},
    {"generate", Keyword::None, Keyword::Reserved},
    {"genvar", Keyword::None, Keyword::Reserved},
    {"global", Keyword::None, Keyword::Reserved},
    {"highz0", Keyword::None, Keyword::Reserved},
    {"highz1", Keyword::None, Keyword::Reserved},
    {"if", Keyword::None, Keyword::Reserved},
    {"iff", Keyword::None, Keyword::Reserved},
    {"ifnone", Keyword::None, Keyword::Reserved},
    {"ignore_bins", Keyword::None, Keyword::Reserved},
    {"illegal_bins", Keyword::None, Keyword::Reserved},
    {"implements", Keyword::None, Keyword::Reserved},
    {"implies", Keyword::None, Keyword::Reserved},
    {"import", Keyword::None, Keyword::Reserved},
    {"incdir", Keyword::None, Keyword::Reserved},
    {"include", Keyword::None, Keyword::Reserved},
    {"initial", Keyword::None, Keyword::Reserved},
    {"inout", Keyword::None, Keyword::Reserved},
    {"input", Keyword::None, Keyword::Reserved},
    {"inside", Keyword::None, Keyword::Reserved},
    {"instance", Keyword::None, Keyword::Reserved},
    {"int", Keyword::None, Keyword::Reserved},
    {"integer", Keyword::None, Keyword::Reserved},
    {"interconnect", Keyword::None, Keyword::Reserved},
    {"interface", Keyword::None, Keyword::Interface},
    {"intersect", Keyword::None, Keyword::Reserved},
    {"join", Keyword::BlockEnd, Keyword::BlockEnd},
    {"join_any", Keyword::BlockEnd, Keyword::BlockEnd},
    {"join_none", Keyword::BlockEnd, Keyword::BlockEnd},
    {"large", Keyword::None, Keyword::Reserved},
    {"let", Keyword::None, Keyword::Reserved},
    {"liblist", Keyword::None, Keyword::Reserved},
    {"library", Keyword::None, Keyword::Reserved},
    {"local", Keyword::None, Keyword::Reserved},
    {"localparam", Keyword::None, Keyword::Reserved},
    {"logic", Keyword::None, Keyword::Reserved},
    {"longint", Keyword::None, Keyword::Reserved},
    {"macromodule", Keyword::Module, Keyword::Module},
    {"matches", Keyword::None, Keyword::Reserved},
    {"medium", Keyword::None, Keyword::Reserved},
    {"modport", Keyword::None, Keyword::Reserved},
    {"module", Keyword::Module, Keyword::Module},
    {"nand", Keyword::None, Keyword::Gate},
    {"negedge", Keyword::None, Keyword::Reserved},
    {"nettype", Keyword::None, Keyword::Reserved},
    {"new", Keyword::None, Keyword::Reserved},
    {"nexttime", Keyword::None, Keyword::Reserved},
    {"nmos", Keyword::None, Keyword::Gate},
    {"nor", Keyword::None, Keyword::Gate},
    {"noshowcancelled", Keyword::None, Keyword::Reserved},
    {"not", Keyword::None, Keyword::Gate},
    {"notif0", Keyword::None, Keyword::Gate},
    {"notif1", Keyword::None, Keyword::Gate},
    {"null", Keyword::None, Keyword::Reserved},
    {"or", Keyword::None, Keyword::Gate},
    {"output", Keyword::None, Keyword::Reserved},
    {"package", Keyword::None, Keyword::Package},
    {"packed", Keyword::None, Keyword::Reserved},
    {"parameter", Keyword::None, Keyword::Reserved},
    {"pmos", Keyword::None, Keyword::Gate},
    {"posedge", Keyword::None, Keyword::Reserved},
    {"primitive", Keyword::Primitive, Keyword::Primitive},
    {"priority", Keyword::None, Keyword::Reserved},
    {"program", Keyword::None, Keyword::Program},
    {"property", Keyword::None, Keyword::Reserved},
    {"protected", Keyword::None, Keyword::Reserved},
    {"pull0", Keyword::None, Keyword::Reserved},
    {"pull1", Keyword::None, Keyword::Reserved},
    {"pulldown", Keyword::None, Keyword::Gate},
    {"pullup", Keyword::None, Keyword::Gate},
    {"pulsestyle_ondetect", Keyword::None, Keyword::Reserved},
    {"pulsestyle_onevent", Keyword::None, Keyword::Reserved},
    {"pure", Keyword::None, Keyword::Reserved},
    {"rand", Keyword::None, Keyword::Reserved},
    {"randc", Keyword::None, Keyword::Reserved},
    {"randcase", Keyword::None, Keyword::Reserved},
    {"randsequence", Keyword::None, Keyword::Reserved},
    {"rcmos", Keyword::None, Keyword::Gate},
    {"real", Keyword::None, Keyword::Reserved},
    {"realtime", Keyword::None, Keyword::Reserved},
    {"ref", Keyword::None, Keyword::Reserved},
    {"reg", Keyword::None, Keyword::Reserved},
    {"reject_on", Keyword::None, Keyword::Reserved},
    {"release", Keyword::None, Keyword::Reserved},
    {"repeat", Keyword::None, Keyword::Reserved},
    {"restrict", Keyword::None, Keyword::Reserved},
    {"return", Keyword::None, Keyword::Reserved},
    {"rnmos", Keyword::None, Keyword::Gate},
    {"rpmos", Keyword::None, Keyword::Gate},
    {"rtran", Keyword::None, Keyword::Gate},
    {"rtranif0", Keyword::None, Keyword::Gate},
    {"rtranif1", Keyword::None, Keyword::Gate},
    {"s_always", Keyword::None, Keyword::Reserved},
    {"s_eventually", Keyword::None, Keyword::Reserved},
    {"s_nexttime", Keyword::None, Keyword::Reserved},
    {"s_until", Keyword::None, Keyword::Reserved},
    {"s_until_with", Keyword::None, Keyword::Reserved},
    {"scalared", Keyword::None, Keyword::Reserved},
    {"sequence", Keyword::None, Keyword::Reserved},
    {"shortint", Keyword::None, Keyword::Reserved},
    {"shortreal", Keyword::None, Keyword::Reserved},
    {"showcancelled", Keyword::None, Keyword::Reserved},
    {"signed", Keyword::None, Keyword::Reserved},
    {"small", Keyword::None, Keyword::Reserved},
    {"soft", Keyword::None, Keyword::Reserved},
    {"solve", Keyword::None, Keyword::Reserved},
    {"specify", Keyword::Specify, Keyword::Specify},
    {"specparam", Keyword::None, Keyword::Reserved},
    {"static", Keyword::None, Keyword::Reserved},
    {"string", Keyword::None, Keyword::Reserved},
    {"strong", Keyword::None, Keyword::Reserved},
    {"strong0", Keyword::None, Keyword::Reserved},
    {"strong1", Keyword::None, Keyword::Reserved},
    {"struct", Keyword::None, Keyword::Reserved},
    {"super", Keyword::None, Keyword::Reserved},
    {"supply0", Keyword::None, Keyword::Reserved},
    {"supply1", Keyword::None, Keyword::Reserved},
    {"sync_accept_on", Keyword::None, Keyword::Reserved},
    {"sync_reject_on", Keyword::None, Keyword::Reserved},
    {"table", Keyword::None, Keyword::Reserved},
    {"tagged", Keyword::None, Keyword::Reserved},
    {"task", Keyword::None, Keyword::Reserved},
    {"this", Keyword::None, Keyword::Reserved},
    {"throughout", Keyword::None, Keyword::Reserved},
    {"time", Keyword::None, Keyword::Reserved},
    {"timeprecision", Keyword::None, Keyword::Reserved},
    {"timeunit", Keyword::None, Keyword::Reserved},
    {"tran", Keyword::None, Keyword::Gate},
    {"tranif0", Keyword::None, Keyword::Gate},
    {"tranif1", Keyword::None, Keyword::Gate},
    {"tri", Keyword::None, Keyword::Reserved},
    {"tri0", Keyword::None, Keyword::Reserved},
    {"tri1", Keyword::None, Keyword::Reserved},
    {"triand", Keyword::None, Keyword::Reserved},
    {"trior", Keyword::None, Keyword::Reserved},
    {"trireg", Keyword::None, Keyword::Reserved},
    {"type", Keyword::None, Keyword::Reserved},
    {"typedef", Keyword::None, Keyword::Typedef},
    {"union", Keyword::None, Keyword::Reserved},
    {"unique", Keyword::None, Keyword::Reserved},
    {"unique0", Keyword::None, Keyword::Reserved},
    {"unsigned", Keyword::None, Keyword::Reserved},
    {"until", Keyword::None, Keyword::Reserved},
    {"until_with", Keyword::None, Keyword::Reserved},
    {"untyped", Keyword::None, Keyword::Reserved},
    {"use", Keyword::None, Keyword::Reserved},
    {"uwire", Keyword::None, Keyword::Reserved},
    {"var", Keyword::None, Keyword::Reserved},
    {"vectored", Keyword::None, Keyword::Reserved},
    {"virtual", Keyword::None, Keyword::Virtual},
    {"void", Keyword::None, Keyword::Reserved},
    {"wait", Keyword::None, Keyword::Reserved},
    {"wait_order", Keyword::None, Keyword::Reserved},
    {"wand", Keyword::None, Keyword::Reserved},
    {"weak", Keyword::None, Keyword::Reserved},
    {"weak0", Keyword::None, Keyword::Reserved},
    {"weak1", Keyword::None, Keyword::Reserved},
    {"while", Keyword::None, Keyword::Reserved},
    {"wildcard", Keyword::None, Keyword::Reserved},
    {"wire", Keyword::None, Keyword::Reserved},
    {"with", Keyword::None, Keyword::Reserved},
    {"within", Keyword::None, Keyword::Reserved},
    {"wor", Keyword::None, Keyword::Reserved},
    {"xnor", Keyword::None, Keyword::Gate},
    {"xor", Keyword::None, Keyword::Gate},
};

// Sorted and each word once, so a word has one row and one class of each.
static_assert(std::adjacent_find(std::begin(keywords), std::end(keywords),
                                 [](const KeywordForm& x,
                                    const KeywordForm& y) {
                                   return x.text >= y.text;
                                 }) == std::end(keywords));

// The rows a plain scan knows, looked up one by one.
constexpr size_t plainWords = std::count_if(
    std::begin(keywords), std::end(keywords),
    [](const KeywordForm& k) { return k.plain != Keyword::None; });
constexpr std::array<KeywordForm, plainWords> plainKeywords = [] {
  std::array<KeywordForm, plainWords> t{};
  size_t n = 0;
  for (const KeywordForm& k : keywords) {
    if (k.plain != Keyword::None) t[n++] = k;
  }
  return t;
}();

// The lengths of the words of `words`: most tokens are settled by theirs
// alone.
template <typename Words>
constexpr size_t shortestWord(const Words& words) {
  size_t n = SIZE_MAX;
  for (const KeywordForm& k : words) n = std::min(n, k.text.size());
  return n;
}
template <typename Words>
constexpr size_t longestWord(const Words& words) {
  size_t n = 0;
  for (const KeywordForm& k : words) n = std::max(n, k.text.size());
  return n;
}

// The first letters of `words`, a bit for each of a to z.
template <typename Words>
constexpr uint32_t firstLetters(const Words& words) {
  uint32_t m = 0;
  for (const KeywordForm& k : words) m |= uint32_t{1} << (k.text[0] - 'a');
  return m;
}

// keywordOfAs settles most tokens by these before it looks at any word.
template <typename Words>
constexpr bool shapeOf(const KeywordShape& shape, const Words& words) {
  return shape.letters == firstLetters(words) &&
         shape.shortest == shortestWord(words) &&
         shape.longest == longestWord(words);
}
static_assert(shapeOf(keywordShape<ScanMode::Plain>, plainKeywords));
static_assert(shapeOf(keywordShape<ScanMode::Cuts>, plainKeywords));
static_assert(shapeOf(keywordShape<ScanMode::Rtl>, keywords));
static_assert(std::all_of(std::begin(keywords), std::end(keywords),
                          [](const KeywordForm& k) {
                            return k.text[0] >= 'a' && k.text[0] <= 'z';
                          }));

// Whether a based literal's base follows an apostrophe that ends at `i`
// ('hFF, 'sb1): an optional signedness letter, then b, o, d or h.
bool basedFrom(std::string_view src, int64_t i) {
  auto lower = [&](int64_t k) {
    return k < std::ssize(src) ? static_cast<char>(src[k] | 0x20) : '\0';
  };
  if (lower(i) == 's') ++i;
  const char b = lower(i);
  return b == 'b' || b == 'o' || b == 'd' || b == 'h';
}

// The prefixes tools read directives from in comments, in lower case.
constexpr std::string_view pragmaPrefixes[] = {
    "altera",    "ambit",  "cadence",       "exemplar", "leda",
    "mentor",    "pragma", "rtl_synthesis", "spyglass", "synopsys",
    "synthesis", "vcs",    "verilator",     "verilint",
};

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' ||
         c == '\v';
}

// A comment's text without its delimiters.
std::string_view commentBody(std::string_view c) {
  const bool block = c[1] == '*';
  c.remove_prefix(2);
  if (block && c.ends_with("*/")) c.remove_suffix(2);
  return c;
}

// The word of `s` that starts at or after `k` (empty when none is left);
// `k` moves past it.
std::string_view nextWord(std::string_view s, size_t& k) {
  while (k < s.size() && isSpace(s[k])) ++k;
  const size_t start = k;
  while (k < s.size() && !isSpace(s[k])) ++k;
  return s.substr(start, k - start);
}

// The words of a comment's body, each followed by one space; with
// `lowerFirst` the first in lower case.
std::string commentWords(std::string_view c, bool lowerFirst) {
  std::string out;
  const std::string_view body = commentBody(c);
  size_t k = 0;
  for (std::string_view w = nextWord(body, k); !w.empty();
       w = nextWord(body, k)) {
    if (lowerFirst && out.empty()) {
      out += lowerText(w);
    } else {
      out.append(w);
    }
    out += ' ';
  }
  return out;
}

bool hasAsciiUpper(std::string_view s) {
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Where a based literal's base starts in a token text, or npos: after the
// apostrophe of a sized literal (8'hFF) or of an unsized one ('hFF).
size_t baseAt(std::string_view text) {
  if (text.empty() ||
      !((text[0] >= '0' && text[0] <= '9') || text[0] == '\'')) {
    return std::string_view::npos;
  }
  const size_t q = text.find('\'');
  return q == std::string_view::npos ? q : q + 1;
}

// The text a token compares as under rtl when that differs from the token's
// own: a comment's words (a pragma's prefix in lower case), a based literal
// in lower case.
[[gnu::noinline]] std::optional<std::string> rtlForm(
    std::string_view text, std::span<const std::string> pragmas) {
  if (isComment(text)) {
    std::string out(text.substr(0, 2));
    out += commentWords(text, isPragma(text, pragmas));
    return out;
  }
  const size_t b = baseAt(text);
  if (b == std::string_view::npos ||
      std::none_of(text.begin() + static_cast<int64_t>(b), text.end(),
                   [](char c) { return c >= 'A' && c <= 'Z'; })) {
    return std::nullopt;
  }
  std::string out(text);
  for (size_t k = b; k < out.size(); ++k) {
    if (out[k] >= 'A' && out[k] <= 'Z') out[k] = static_cast<char>(out[k] + 32);
  }
  return out;
}

// Whether rtlForm may give `text` a form of its own: only a comment or a
// based literal has one, and those start with '/', a digit or '\''. Most
// tokens are settled here, without the call.
bool mayHaveRtlForm(std::string_view text) {
  if (text.empty()) return false;
  const char c = text[0];
  return c == '/' || c == '\'' || (c >= '0' && c <= '9');
}

bool hasHighByte(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x80;
  });
}

// fnvText of `text` in Unicode simple lower case, for a text with a high
// byte under ignoreCase: rare, and out of line so that the scan that
// inlines hashing carries none of it.
[[gnu::noinline]] uint64_t fnvLowered(uint64_t h, std::string_view text) {
  return fnvText(h, lowerText(text));
}

}  // namespace

namespace {

// What the first byte of a token says it is. White space never starts one.
enum class Lead : uint8_t {
  Single,      // a token of its own byte: punctuation, an operator's byte
  Name,        // identStart: a name or keyword
  Digit,       // a number
  Slash,       // '/': a comment, or the byte alone
  Apostrophe,  // '\'': under rtl a based literal's start, else alone
  Quote,       // '"': a string
  Grave,       // '`': a directive or macro name
  Escape,      // '\\': an escaped name
  High,        // 0x80 and above: alone, in its Latin-1 text
};

constexpr std::array<Lead, 256> leads = [] {
  std::array<Lead, 256> t{};
  for (int c = 0; c < 256; ++c) {
    Lead k = Lead::Single;
    if (has(static_cast<unsigned char>(c), identStart)) k = Lead::Name;
    if (c >= '0' && c <= '9') k = Lead::Digit;
    if (c >= 0x80) k = Lead::High;
    t[c] = k;
  }
  t['/'] = Lead::Slash;
  t['\''] = Lead::Apostrophe;
  t['"'] = Lead::Quote;
  t['`'] = Lead::Grave;
  t['\\'] = Lead::Escape;
  return t;
}();

// What became of a comment.
enum class CommentEnd : uint8_t { Dropped, Token, Unterminated };

// Where lexComment left the cursor, and what it found.
struct CommentCut {
  LexAt at{};
  CommentEnd end = CommentEnd::Dropped;
};

// Past the comment that starts at at.pos ("//" or "/*" there): a Token
// (kept, or a pragma under rtl) in `t`, Dropped, or Unterminated (a block
// comment; lx.err set and the input ended). Out of line, as the other rare
// paths here: a netlist's scan seldom takes them, and inlined into the
// scan they crowd its registers. The cursor goes in and out by value, so
// that the scan's own never has its address taken.
[[gnu::noinline]] CommentCut lexComment(Lexer& lx, LexAt at, Token& t) {
  const std::string_view src = lx.src;
  const auto n = std::ssize(src);
  const char* s = src.data();
  const int64_t off = at.pos;
  std::string_view text;
  if (s[off + 1] == '/') {
    const void* lf =
        std::memchr(s + off + 2, '\n', static_cast<size_t>(n - off - 2));
    at.pos = lf == nullptr ? n : static_cast<const char*>(lf) - s;
    text =
        trimEnd(std::string_view(s + off, static_cast<size_t>(at.pos - off)));
  } else {
    const size_t close = src.find("*/", static_cast<size_t>(off) + 2);
    if (close == std::string_view::npos) {
      lx.err = lineError(at.line, "unterminated block comment");
      return {.at = {.pos = n, .line = at.line},
              .end = CommentEnd::Unterminated};
    }
    at.pos = static_cast<int64_t>(close) + 2;
    at.line += std::count(s + off, s + at.pos, '\n');
    text = std::string_view(s + off, static_cast<size_t>(at.pos - off));
  }
  if (lx.keepComments || (lx.rtl && isPragma(text, lx.pragmas))) {
    t = {text, at.line, off, at.pos};
    return {.at = at, .end = CommentEnd::Token};
  }
  return {.at = at, .end = CommentEnd::Dropped};
}

// Where lexString left the cursor, and whether the string was terminated.
struct StringCut {
  LexAt at{};
  bool closed = false;
};

// Past the string whose quote stands at at.pos, counting its line feeds;
// not closed, with lx.err set and the input ended, when it is unterminated.
[[gnu::noinline]] StringCut lexString(Lexer& lx, LexAt at) {
  const std::string_view src = lx.src;
  const auto n = std::ssize(src);
  int64_t i = at.pos + 1;
  for (;;) {
    if (i >= n) {
      // The scan has counted every line feed up to the end of the input.
      lx.err = lineError(at.line, "unterminated string");
      return {.at = {.pos = n, .line = at.line}, .closed = false};
    }
    auto b = static_cast<unsigned char>(src[i]);
    if (b == '"') break;
    if (b == '\\' && i + 1 < n) b = static_cast<unsigned char>(src[++i]);
    if (b == '\n') ++at.line;
    ++i;
  }
  return {.at = {.pos = i + 1, .line = at.line}, .closed = true};
}

}  // namespace

bool nextTokenAt(Lexer& lx, LexAt& at, Token& t) {
  const auto n = std::ssize(lx.src);
  const char* s = lx.src.data();
  int64_t off = 0;
  int64_t i = at.pos;
  int64_t line = at.line;
  for (;;) {
    const SpaceEnd sp = spaceEnd(s, i, n);
    i = sp.pos;
    line += sp.feeds;
    if (i >= n) {
      at = {.pos = i, .line = line};
      return false;
    }
    off = i;
    const auto c = static_cast<unsigned char>(s[i]);
    // Names and punctuation, nearly every token of a netlist, by a test
    // each ahead of the switch, whose jump through a table is predicted
    // worse.
    const Lead lead = leads[c];
    if (lead == Lead::Name) {
      i = identEnd(s, i + 1, n);
      break;
    }
    if (lead == Lead::Single) {
      ++i;
      break;
    }
    switch (lead) {
      case Lead::Name:
      case Lead::Single:
        break;
      case Lead::Slash:
        if (i + 1 < n && (s[i + 1] == '/' || s[i + 1] == '*')) {
          const CommentCut cut = lexComment(lx, {.pos = i, .line = line}, t);
          i = cut.at.pos;
          line = cut.at.line;
          if (cut.end == CommentEnd::Dropped) continue;
          at = cut.at;
          return cut.end == CommentEnd::Token;
        }
        ++i;
        break;
      case Lead::Digit:
        ++i;
        while (i < n && has(static_cast<unsigned char>(s[i]), numberChar)) ++i;
        break;
      case Lead::Apostrophe:
        ++i;
        if (lx.rtl && basedFrom(lx.src, i)) {
          while (i < n && has(static_cast<unsigned char>(s[i]), numberChar)) {
            ++i;
          }
        }
        break;
      case Lead::Quote: {
        const StringCut cut = lexString(lx, {.pos = i, .line = line});
        i = cut.at.pos;
        line = cut.at.line;
        if (!cut.closed) {
          at = cut.at;
          return false;
        }
        break;
      }
      case Lead::Grave:
        i = identEnd(s, i + 1, n);
        break;
      case Lead::Escape:
        i = escapeEnd(s, i + 1, n);
        break;
      case Lead::High:
        ++i;
        at = {.pos = i, .line = line};
        t = {latin1Text(c), line, off, i};
        return true;
    }
    break;
  }
  at = {.pos = i, .line = line};
  t = {std::string_view(s + off, static_cast<size_t>(i - off)), line, off, i};
  return true;
}

bool nextToken(Lexer& lx, Token& t) {
  LexAt at{.pos = lx.pos, .line = lx.line};
  const bool got = nextTokenAt(lx, at, t);
  lx.pos = at.pos;
  lx.line = at.line;
  return got;
}

Lexer lexerFor(std::string_view src, const ScanOptions& opt) {
  return Lexer{.src = src,
               .keepComments = opt.keepComments,
               .rtl = opt.rtl,
               .pragmas = opt.pragmas};
}

namespace {

// Whether two words are equal but for case: A-Z alone where both are
// ASCII, Unicode simple lower case where either is not.
bool sameAnyCase(std::string_view x, std::string_view y) {
  if (hasHighByte(x) || hasHighByte(y)) {
    return lowerText(x) == lowerText(y);
  }
  return x.size() == y.size() &&
         std::equal(x.begin(), x.end(), y.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? a + 32 : a) ==
                  (b >= 'A' && b <= 'Z' ? b + 32 : b);
         });
}

bool isPrefix(std::string_view word, std::span<const std::string> extra) {
  const auto same = [word](std::string_view p) { return sameAnyCase(word, p); };
  return std::any_of(std::begin(pragmaPrefixes), std::end(pragmaPrefixes),
                     same) ||
         std::any_of(extra.begin(), extra.end(), same);
}

bool isLowerCase(std::string_view word) {
  return hasHighByte(word) ? lowerText(word) == word : !hasAsciiUpper(word);
}

}  // namespace

bool isPragma(std::string_view comment, std::span<const std::string> extra) {
  const std::string_view body = commentBody(comment);
  size_t k = 0;
  const std::string_view prefix = nextWord(body, k);
  if (!isPrefix(prefix, extra)) {
    return false;
  }
  const std::string_view directive = nextWord(body, k);
  if (directive.empty()) {
    return false;
  }
  if (isLowerCase(prefix)) {
    return true;
  }
  const std::string_view after = nextWord(body, k);
  return directive.find('_') != std::string_view::npos ||
         sameAnyCase(after, "on") || sameAnyCase(after, "off");
}

template <ScanMode M>
uint64_t hashTokenFullyAs(uint64_t h, std::string_view text,
                          const ScanOptions& opt) {
  if constexpr (M == ScanMode::Rtl) {
    if (mayHaveRtlForm(text)) {
      if (std::optional<std::string> form = rtlForm(text, opt.pragmas)) {
        return hashTokenAs<ScanMode::Plain>(h, *form, opt);
      }
    }
  }
  if (!opt.ignoreCase) {
    return fnvText(h, text);
  }
  if (hasHighByte(text)) {
    return fnvLowered(h, text);
  }
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    h = (h ^ (b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b)) * fnvPrime;
  }
  return (h ^ 0xFFu) * fnvPrime;
}

template uint64_t hashTokenFullyAs<ScanMode::Plain>(uint64_t, std::string_view,
                                                    const ScanOptions&);
template uint64_t hashTokenFullyAs<ScanMode::Cuts>(uint64_t, std::string_view,
                                                   const ScanOptions&);
template uint64_t hashTokenFullyAs<ScanMode::Rtl>(uint64_t, std::string_view,
                                                  const ScanOptions&);

uint64_t hashToken(uint64_t h, std::string_view text, const ScanOptions& opt) {
  return withScanMode(
      opt, [&](auto m) { return hashTokenAs<m.value>(h, text, opt); });
}

std::string comparedText(std::string_view text, const ScanOptions& opt) {
  if (opt.rtl) {
    if (std::optional<std::string> form = rtlForm(text, opt.pragmas)) {
      return opt.ignoreCase ? lowerText(*form) : *form;
    }
  }
  return opt.ignoreCase ? lowerText(text) : std::string(text);
}

namespace {

// Byte equality without a library call: token texts are short, and where
// layouts differ every token of a file is compared.
bool sameBytes(std::string_view x, std::string_view y) {
  if (x.size() != y.size()) {
    return false;
  }
  for (size_t k = 0; k < x.size(); ++k) {
    if (x[k] != y[k]) {
      return false;
    }
  }
  return true;
}

// sameText for texts whose bytes differ under ignoreCase or rtl. Kept out
// of line: it is rare, and its copies would swell the loops that inline
// sameText.
[[gnu::noinline]] bool sameFolded(std::string_view x, std::string_view y,
                                  const ScanOptions& opt) {
  // Under rtl, a comment or a based literal may compare as another text;
  // with ignoreCase, a high byte may fold to other bytes. Anything else
  // folds A-Z alone, byte for byte.
  const bool rtlText = opt.rtl && (isComment(x) || isComment(y) ||
                                   baseAt(x) != std::string_view::npos ||
                                   baseAt(y) != std::string_view::npos);
  if (rtlText || hasHighByte(x) || hasHighByte(y)) {
    return comparedText(x, opt) == comparedText(y, opt);
  }
  if (!opt.ignoreCase) {
    return false;
  }
  return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
    const auto fold = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
    };
    return fold(p) == fold(q);
  });
}

}  // namespace

bool sameText(std::string_view x, std::string_view y, const ScanOptions& opt) {
  if (sameBytes(x, y)) {
    return true;
  }
  return (opt.ignoreCase || opt.rtl) && sameFolded(x, y, opt);
}

namespace {

// Whether token `text` is the keyword `word` as tokens compare under `opt`.
// Keywords are identifiers, and identifiers are ASCII, so folding A-Z is the
// whole of the case mapping here.
bool isKeyword(std::string_view text, std::string_view word,
               const ScanOptions& opt) {
  if (!opt.ignoreCase) {
    return text == word;
  }
  return std::equal(text.begin(), text.end(), word.begin(), word.end(),
                    [](char x, char w) {
                      return (x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x) == w;
                    });
}

// The reserved words are lower-case letters, digits and '_', looked up
// under rtl in an open-addressing table built at compile time:
// a netlist's identifiers are mostly settled by their first byte or by one
// probe of an empty slot.
constexpr uint64_t slotHash(uint64_t h, char c) {
  return (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
}
constexpr size_t rtlSlots = 1024;  // a power of two, four times the words
constexpr std::array<int16_t, rtlSlots> rtlTable = [] {
  std::array<int16_t, rtlSlots> t{};
  t.fill(-1);
  for (size_t k = 0; k < std::size(keywords); ++k) {
    uint64_t h = 0;
    for (char c : keywords[k].text) h = slotHash(h, c);
    size_t at = h & (rtlSlots - 1);
    while (t[at] >= 0) at = (at + 1) & (rtlSlots - 1);
    t[at] = static_cast<int16_t>(k);
  }
  return t;
}();

Keyword rtlKeywordOf(std::string_view text, const ScanOptions& opt) {
  constexpr size_t shortest = shortestWord(keywords);
  constexpr size_t longest = longestWord(keywords);
  if (text.size() < shortest || text.size() > longest) {
    return Keyword::None;
  }
  std::array<char, longest> folded{};
  uint64_t h = 0;
  for (size_t k = 0; k < text.size(); ++k) {
    char c = text[k];
    if (opt.ignoreCase && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
      return Keyword::None;
    }
    folded[k] = c;
    h = slotHash(h, c);
  }
  const std::string_view word(folded.data(), text.size());
  for (size_t at = h & (rtlSlots - 1); rtlTable[at] >= 0;
       at = (at + 1) & (rtlSlots - 1)) {
    if (keywords[rtlTable[at]].text == word) {
      return keywords[rtlTable[at]].rtl;
    }
  }
  return Keyword::None;
}

}  // namespace

bool isEndKeyword(Keyword kw) {
  switch (kw) {
    case Keyword::EndModule:
    case Keyword::EndPrimitive:
    case Keyword::EndSpecify:
    case Keyword::BlockEnd:
    case Keyword::EndInterface:
    case Keyword::EndPackage:
    case Keyword::EndProgram:
    case Keyword::EndClass:
    case Keyword::EndChecker:
    case Keyword::EndConfiguration:
      return true;
    default:
      return false;
  }
}

template <ScanMode M>
Keyword keywordOfFullyAs(std::string_view text, const ScanOptions& opt) {
  if constexpr (M == ScanMode::Rtl) {
    return rtlKeywordOf(text, opt);
  }
  for (const KeywordForm& k : plainKeywords) {
    if (isKeyword(text, k.text, opt)) return k.plain;
  }
  return Keyword::None;
}

template Keyword keywordOfFullyAs<ScanMode::Plain>(std::string_view,
                                                   const ScanOptions&);
template Keyword keywordOfFullyAs<ScanMode::Cuts>(std::string_view,
                                                  const ScanOptions&);
template Keyword keywordOfFullyAs<ScanMode::Rtl>(std::string_view,
                                                 const ScanOptions&);

Keyword keywordOf(std::string_view text, const ScanOptions& opt) {
  return withScanMode(opt,
                      [&](auto m) { return keywordOfAs<m.value>(text, opt); });
}

namespace {

// A label after an end keyword: an identifier or an escaped one.
bool isLabel(std::string_view text) {
  const auto c = static_cast<unsigned char>(text[0]);
  return has(c, identStart) || c == '\\';
}

// Whether a list item's key picks the comma after it as a cut: one key in
// eight, read from the high bits of the key spread by a multiplication, as
// FNV's low bits follow the last bytes too closely.
bool picksCut(uint64_t itemKey) {
  return ((itemKey * 0x9E3779B97F4A7C15ULL) >> 61) == 0;
}

// Whether the directive unit in `s` goes on to a token on a later line:
// under rtl, a line ended by '\' continues a `define, and a macro call
// whose brackets are still open continues up to the unit token bound.
bool directiveGoesOn(const UnitSplitter& s) {
  return s.continued || (s.depth > 0 && s.count < unitTokenLimit);
}

// How a one-byte token moves the bracket depth.
constexpr std::array<int8_t, 256> depthSteps = [] {
  std::array<int8_t, 256> t{};
  for (char c : std::string_view("([{")) t[static_cast<unsigned char>(c)] = 1;
  for (char c : std::string_view(")]}")) t[static_cast<unsigned char>(c)] = -1;
  return t;
}();

// Depth never goes below 0 (a stray closing bracket leaves it there), so
// a step is added and the sum held at 0 without a branch on the byte,
// which follows no pattern in a port list that a predictor learns.
void trackDepth(UnitSplitter& s, std::string_view text) {
  if (text.size() != 1) return;
  const int64_t step = depthSteps[static_cast<unsigned char>(text[0])];
  s.depth = std::max<int64_t>(s.depth + step, 0);
}

// Under rtl, whether the open statement unit in `s` ends before token `t`
// by the shape of the code (see UnitSplitter): a macro line at its line's
// end, or a brace block unless `t` is ';' or ','.
bool innerCutBefore(const UnitSplitter& s, const Token& t) {
  if (s.macroLine) {
    return t.line != s.lastLine && !directiveGoesOn(s);
  }
  return s.blockClosed && !isByte(t.text, ';') && !isByte(t.text, ',');
}

// Whether a reserved word opens a type whose braces hold members, not
// statements: struct or union, in the case keywordOf accepted.
bool isTypeWord(std::string_view text) {
  const auto same = [text](std::string_view w) {
    return std::equal(text.begin(), text.end(), w.begin(), w.end(),
                      [](char x, char y) { return (x | 0x20) == y; });
  };
  return same("struct") || same("union");
}

// Under rtl, after token `t` of a statement unit in `s` (depth already
// counted): follows the '{' opened at depth 0 and whether it holds a ';',
// and marks a block that `t` closes.
void trackBrace(UnitSplitter& s, std::string_view text, Keyword kw) {
  if (s.depth == 0) {
    if (s.brace == 2 && isByte(text, '}') && !s.macroLine) {
      s.blockClosed = true;
    }
    s.brace = 0;
    if (kw == Keyword::Reserved && isTypeWord(text)) s.typeWord = true;
  } else if (s.depth == 1) {
    if (isByte(text, '{')) {
      s.brace = s.typeWord ? 0 : 1;
    } else if (s.brace == 1 && isByte(text, ';')) {
      s.brace = 2;
    }
  }
}

// Under rtl, a directive or macro line's '\' at its line's end: a comment
// kept as a token is no part of the line's end unless it ends in the
// backslash itself, as a comment dropped is not.
void trackContinued(UnitSplitter& s, std::string_view text) {
  if (!isComment(text)) {
    s.continued = isByte(text, '\\');
  } else if (text.ends_with('\\')) {
    s.continued = true;
  }
}

}  // namespace

template <ScanMode M>
bool feedAs(UnitSplitter& s, const Token& t, Keyword kw) {
  // Both are false in the plain instance, which then carries none of the
  // rtl or content-cut work.
  constexpr bool rtl = M == ScanMode::Rtl;
  constexpr bool cuts = M != ScanMode::Plain;
  if (rtl && s.afterEnd != AfterEnd::None) {
    // ": label" after an end keyword belongs to the unit the keyword ended.
    const AfterEnd step = s.afterEnd;
    s.afterEnd = AfterEnd::None;
    if (step == AfterEnd::Keyword && isByte(t.text, ':')) {
      s.afterEnd = AfterEnd::Colon;
      return false;
    }
    if (step == AfterEnd::Colon && isLabel(t.text)) {
      return false;
    }
  }
  bool starts = !s.open;
  if (s.open && s.directive && t.line != s.lastLine &&
      !(rtl && directiveGoesOn(s))) {
    starts = true;
  }
  const bool inner = rtl && !starts && !s.directive && innerCutBefore(s, t);
  if (starts) {
    // A piece goes on with its statement's depth and count; anything else
    // starts afresh.
    const bool piece = cuts && !s.open && s.goesOn;
    s.open = true;
    s.piece = piece;
    s.goesOn = false;
    s.directive = !piece && t.text.starts_with('`');
    s.count = 0;
    s.continued = false;
    if (!piece) {
      s.depth = 0;
      s.statementCount = 0;
      s.itemKey = fnvBasis;
    }
    if (rtl) {
      // A piece cut inside a macro line goes on to the line's end.
      s.inner = false;
      s.bare = !piece;
      if (!piece) {
        s.macroLine = false;
        s.typeWord = false;
        s.brace = 0;
      }
    }
  }
  if (inner) {
    // The statement goes on with its depth and counts, which an inner cut
    // leaves at depth 0, so every cut it would have had stays.
    s.inner = true;
    s.piece = false;
    s.bare = true;
    s.macroLine = false;
    s.typeWord = false;
    s.continued = false;
    starts = true;
  }
  if (rtl) s.blockClosed = false;
  s.lastLine = t.line;
  if (s.directive) {
    // No token cap within a line: a directive unit ends with its line, and
    // the rest of an over-long line must not turn into a statement that
    // swallows the lines after it.
    if (rtl) {
      ++s.count;
      trackDepth(s, t.text);
      trackContinued(s, t.text);
    }
    return starts;
  }
  if (rtl) {
    if (s.bare && !isComment(t.text)) {
      // A bare unit is no piece and stands at depth 0.
      s.bare = false;
      s.macroLine = t.text.starts_with('`');
    }
    if (s.macroLine) trackContinued(s, t.text);
  }
  ++s.count;
  ++s.statementCount;
  trackDepth(s, t.text);
  if (rtl) trackBrace(s, t.text, kw);
  const bool ends =
      s.depth == 0 && (endsStatement(t.text, kw) || (rtl && isEndKeyword(kw)));
  if (ends) {
    s.open = false;
    s.goesOn = false;
    s.afterEnd = rtl && isEndKeyword(kw) ? AfterEnd::Keyword : AfterEnd::None;
    return starts;
  }
  if (cuts) {
    if (isByte(t.text, ',') && s.depth <= 1) {
      const bool cut =
          s.statementCount >= contentCutMinimum && picksCut(s.itemKey);
      s.itemKey = fnvBasis;
      if (cut) {
        s.open = false;
        s.goesOn = true;
        return starts;
      }
    } else {
      s.itemKey = hashTokenAs<M>(s.itemKey, t.text, s.opt);
    }
  }
  if (s.count >= unitTokenLimit) {
    // The bound: the next unit starts afresh, as a statement of its own.
    s.open = false;
    s.goesOn = false;
  }
  return starts;
}

template bool feedAs<ScanMode::Plain>(UnitSplitter&, const Token&, Keyword);
template bool feedAs<ScanMode::Cuts>(UnitSplitter&, const Token&, Keyword);
template bool feedAs<ScanMode::Rtl>(UnitSplitter&, const Token&, Keyword);

bool feed(UnitSplitter& s, const Token& t, Keyword kw) {
  return withScanMode(s.opt, [&](auto m) { return feedAs<m.value>(s, t, kw); });
}

}  // namespace skein
