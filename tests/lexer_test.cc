#include "lexer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "file.h"
#include "records.h"
#include "unicode.h"
#include "verilog.h"

namespace skein {
namespace {

using namespace std::literals;

// Every token of `src` and the error that stopped the scan, if any.
struct Lexed {
  std::vector<Token> toks;
  std::optional<Error> err;
};

Lexed lexAll(std::string_view src, bool keepComments) {
  Lexer lx{.src = src, .keepComments = keepComments};
  Lexed out;
  Token t;
  while (nextToken(lx, t)) out.toks.push_back(t);
  out.err = lx.err;
  return out;
}

std::vector<Token> lex(std::string_view src, bool keepComments) {
  Lexed r = lexAll(src, keepComments);
  EXPECT_FALSE(r.err) << r.err->msg;
  return r.toks;
}

std::vector<std::string_view> texts(const std::vector<Token>& toks) {
  std::vector<std::string_view> out;
  for (const Token& t : toks) out.push_back(t.text);
  return out;
}

TEST(Lexer, TokenTexts) {
  struct Case {
    std::string src;
    std::vector<std::string_view> want;
  };
  const Case cases[] = {
      {"", {}},
      {" \t\r\f\v\n\r\n", {}},
      {"// x\n/* y\n*/ // z", {}},
      {"a/b", {"a", "/", "b"}},
      {"a /", {"a", "/"}},
      {"/*/ x */ y", {"y"}},
      {"/**/z", {"z"}},
      {"x/*a*//y", {"x", "/", "y"}},
      {"\"a\\\"b\"", {"\"a\\\"b\""}},
      {"\"\\\\\"x", {"\"\\\\\"", "x"}},
      {"\"/* no */ // no\" q", {"\"/* no */ // no\"", "q"}},
      {"_x$1.y\\z", {"_x$1.y\\z"}},
      {"$x", {"$", "x"}},
      {"3$x", {"3", "$", "x"}},
      {"top.u1.q", {"top.u1.q"}},
      {"\\bus[3] ;", {"\\bus[3]", ";"}},
      {"\\ a", {"\\", "a"}},
      {"a \\", {"a", "\\"}},
      {"\\a\tb\rc\nd", {"\\a", "b", "c", "d"}},
      {"\\a\fb\vc d", {"\\a\fb\vc", "d"}},
      {"\\a\"b//c", {"\\a\"b//c"}},
      {"`timescale 1ns", {"`timescale", "1ns"}},
      {"`WIDTH-1", {"`WIDTH", "-", "1"}},
      {"` x", {"`", "x"}},
      {"`", {"`"}},
      {"`a.b$c\\d(", {"`a.b$c\\d", "("}},
      {"4'b1010 8'hFF", {"4'b1010", "8'hFF"}},
      {"1.5e-3", {"1.5e", "-", "3"}},
      {"4'b1?0", {"4'b1", "?", "0"}},
      {"'hFF", {"'", "hFF"}},
      {"3e10 1.5 9x$", {"3e10", "1.5", "9x", "$"}},
      {"a<=b;", {"a", "<", "=", "b", ";"}},
      {"#1 @(*)", {"#", "1", "@", "(", "*", ")"}},
      {"a\0b"s, {"a", "\0"sv, "b"}},
      {"\x01\x1F\x7F", {"\x01", "\x1F", "\x7F"}},
      {"\xC3\xA9", {"\xC3\x83", "\xC2\xA9"}},
      {"\x80\xBF\xC0\xFF", {"\xC2\x80", "\xC2\xBF", "\xC3\x80", "\xC3\xBF"}},
      {"a\xFF"
       "b",
       {"a", "\xC3\xBF", "b"}},
      {"\"\xC3\xA9\xFF\"", {"\"\xC3\xA9\xFF\""}},
      {"\\\xC3\xA9 x", {"\\\xC3\xA9", "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.src));
    EXPECT_EQ(texts(lex(c.src, false)), c.want);
  }
}

// Comments kept as tokens: a line comment loses trailing Unicode white space
// (and only that), a block comment stays as written.
TEST(Lexer, CommentTexts) {
  struct Case {
    std::string src;
    std::vector<std::string_view> want;
  };
  const Case cases[] = {
      {"x // note  \r\n", {"x", "// note"}},
      {"//", {"//"}},
      {"// \t\f\v\r", {"//"}},
      {"// a\xC2\xA0", {"// a"}},                   // no-break space
      {"// a\xC2\x85", {"// a"}},                   // next line
      {"// a\xE3\x80\x80 \xE2\x80\xA8", {"// a"}},  // ideographic, line sep
      {"// a\xE2\x80\x8B", {"// a\xE2\x80\x8B"}},   // zero width: not space
      {"// a\x1F", {"// a\x1F"}},                   // not White_Space
      {"// a \xA0", {"// a \xA0"}},                 // lone continuation byte
      {"// a \xC2", {"// a \xC2"}},                 // truncated sequence
      {"// a \xC0\xA0", {"// a \xC0\xA0"}},         // overlong space
      {"// a \xC2\xA0\xA0", {"// a \xC2\xA0\xA0"}},
      {"// a \xE2\xC2\xA0", {"// a \xE2"}},
      {"// \xC3\xA9 ", {"// \xC3\xA9"}},
      {"/* a \n */ b", {"/* a \n */", "b"}},
      {"/*/ x */", {"/*/ x */"}},
      {"a//b/*c\n*/", {"a", "//b/*c", "*", "/"}},
      {"/*//*/x", {"/*//*/", "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.src));
    EXPECT_EQ(texts(lex(c.src, true)), c.want);
  }
}

// Each word has a class in a plain scan and one under rtl, from one table:
// a plain scan knows the words that shape modules and statements, with the
// SystemVerilog end keywords as plain block ends; rtl knows every reserved
// word. Case folds only under ignoreCase, and the specific end classes stay
// rtl's even when folded.
TEST(Lexer, KeywordClasses) {
  struct Case {
    std::string_view text;
    Keyword plain, rtl;
  };
  const Case cases[] = {
      {"module", Keyword::Module, Keyword::Module},
      {"macromodule", Keyword::Module, Keyword::Module},
      {"endmodule", Keyword::EndModule, Keyword::EndModule},
      {"endspecify", Keyword::EndSpecify, Keyword::EndSpecify},
      {"end", Keyword::BlockEnd, Keyword::BlockEnd},
      {"join_none", Keyword::BlockEnd, Keyword::BlockEnd},
      {"endinterface", Keyword::BlockEnd, Keyword::EndInterface},
      {"endconfig", Keyword::BlockEnd, Keyword::EndConfiguration},
      {"interface", Keyword::None, Keyword::Interface},
      {"config", Keyword::None, Keyword::Configuration},
      {"virtual", Keyword::None, Keyword::Virtual},
      {"typedef", Keyword::None, Keyword::Typedef},
      {"nand", Keyword::None, Keyword::Gate},
      {"always_ff", Keyword::None, Keyword::Reserved},
      {"wire", Keyword::None, Keyword::Reserved},
      {"modules", Keyword::None, Keyword::None},
      {"\\module", Keyword::None, Keyword::None},
      {"", Keyword::None, Keyword::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(keywordOf(c.text, {}), c.plain);
    EXPECT_EQ(keywordOf(c.text, {.rtl = true}), c.rtl);
    std::string upper(c.text);
    for (char& ch : upper) ch = static_cast<char>(std::toupper(ch));
    if (upper == c.text) continue;
    EXPECT_EQ(keywordOf(upper, {}), Keyword::None);
    EXPECT_EQ(keywordOf(upper, {.ignoreCase = true}), c.plain);
    EXPECT_EQ(keywordOf(upper, {.ignoreCase = true, .rtl = true}), c.rtl);
  }
}

TEST(Lexer, LinesAndOffsets) {
  struct Want {
    std::string_view text;
    int64_t line, off, end;
  };
  struct Case {
    std::string name;
    std::string src;
    bool keep;
    std::vector<Want> want;
  };
  const Case cases[] = {
      {"block comment counts its line feeds",
       "/* a\n*/ x",
       true,
       {{"/* a\n*/", 2, 0, 7}, {"x", 2, 8, 9}}},
      {"dropped block comment still counts",
       "/* a\n*/ x",
       false,
       {{"x", 2, 8, 9}}},
      {"comment span keeps trimmed bytes, ends at the LF",
       "x // note  \r\ny",
       true,
       {{"x", 1, 0, 1}, {"// note", 1, 2, 12}, {"y", 2, 13, 14}}},
      {"comment at end of input", "// a ", true, {{"// a", 1, 0, 5}}},
      {"string carries its closing line",
       "\"a\nb\\\nc\" d\ne",
       false,
       {{"\"a\nb\\\nc\"", 3, 0, 8}, {"d", 3, 9, 10}, {"e", 4, 11, 12}}},
      {"CR is not a line end",
       "a\rb\r\nc",
       false,
       {{"a", 1, 0, 1}, {"b", 1, 2, 3}, {"c", 2, 5, 6}}},
      {"high byte spans one source byte",
       "\n\xE9z",
       false,
       {{"\xC3\xA9", 2, 1, 2}, {"z", 2, 2, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Token> got = lex(c.src, c.keep);
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t k = 0; k < got.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(got[k].text, c.want[k].text);
      EXPECT_EQ(got[k].line, c.want[k].line);
      EXPECT_EQ(got[k].off, c.want[k].off);
      EXPECT_EQ(got[k].end, c.want[k].end);
    }
  }
}

// The scan stops at the fault: the tokens before it come out, then none, and
// the file's scan fails with the same message.
TEST(Lexer, Errors) {
  struct Case {
    std::string src;
    bool keep;
    std::string_view want;
    std::vector<std::string_view> before;
  };
  const std::string tenLines = "a\nb\n\"open\n" + rep(7, "x\n");
  const Case cases[] = {
      {tenLines, false, "line 11: unterminated string", {"a", "b"}},
      {"a\nb\n/* open\n" + rep(7, "x\n"),
       false,
       "line 3: unterminated block comment",
       {"a", "b"}},
      {"a\nb\n/* open\n" + rep(7, "x\n"),
       true,
       "line 3: unterminated block comment",
       {"a", "b"}},
      {"x\n/*/", false, "line 2: unterminated block comment", {"x"}},
      {"/*", false, "line 1: unterminated block comment", {}},
      {"\"", false, "line 1: unterminated string", {}},
      {"\"a\\\"", false, "line 1: unterminated string", {}},
      {"\"a\\", false, "line 1: unterminated string", {}},
      {"\"a\\\n", false, "line 2: unterminated string", {}},
      {"ok \"a\" \"b\n\nc",
       false,
       "line 3: unterminated string",
       {"ok", "\"a\""}},
      {"\"a\" /* b\n*/ \"", false, "line 2: unterminated string", {"\"a\""}},
      {"// c\n\"", true, "line 2: unterminated string", {"// c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.src));
    Lexer lx{.src = c.src, .keepComments = c.keep};
    std::vector<Token> got;
    Token t;
    while (nextToken(lx, t)) got.push_back(t);
    ASSERT_TRUE(lx.err);
    EXPECT_EQ(lx.err->msg, c.want);
    EXPECT_EQ(texts(got), c.before);
    EXPECT_FALSE(nextToken(lx, t));
    std::unique_ptr<File> f = fileOf(c.src);
    for (bool units : {false, true}) {
      Result<Scan> r = scanFile(*f, {.keepComments = c.keep}, units, !units);
      ASSERT_TRUE(r.err);
      EXPECT_EQ(r.err->msg, c.want);
    }
  }
}

// Which bytes start and continue an identifier, seen in the texts: "b$" is
// one token exactly when b starts an identifier ('$' continues one but no
// number), or opens a directive or an escaped name, which take it too; and
// "a", b, "c" in a row are one token exactly when b continues one.
constexpr ScanOptions rtl{.rtl = true};

// The texts of the tokens of `src` as an rtl scan cuts them.
std::vector<std::string_view> rtlTexts(std::string_view src) {
  Lexer lx = lexerFor(src, rtl);
  std::vector<std::string_view> out;
  Token t;
  while (nextToken(lx, t)) out.push_back(t.text);
  EXPECT_FALSE(lx.err);
  return out;
}

TEST(Lexer, RtlPragmasAndLiterals) {
  struct Case {
    std::string src;
    std::vector<std::string_view> want;
  };
  const Case cases[] = {
      {"a // synthesis translate_off\nb",
       {"a", "// synthesis translate_off", "b"}},
      {"a /* synopsys full_case parallel_case */ b",
       {"a", "/* synopsys full_case parallel_case */", "b"}},
      {"//verilator lint_off WIDTH  \r\n", {"//verilator lint_off WIDTH"}},
      {"/*pragma\nprotect begin*/", {"/*pragma\nprotect begin*/"}},
      {"a // Synthesis translate_off\nb",
       {"a", "// Synthesis translate_off", "b"}},
      // Not pragmas: ordinary prose, a prefix with nothing after.
      {"a // synthesis is slow here\nb",
       {"a", "// synthesis is slow here", "b"}},
      {"a // Synthesis is slow here\nb", {"a", "b"}},
      {"a // pragma\nb /* synthesis */", {"a", "b"}},
      {"a // note: synthesis translate_off\nb", {"a", "b"}},
      // Unsized based literals are one token; other apostrophes are not.
      {"x = 'hFF + 'sb1 + 'D9 + '0 + 'x + 8'hFF",
       {"x", "=", "'hFF", "+", "'sb1", "+", "'D9", "+", "'", "0", "+", "'", "x",
        "+", "8'hFF"}},
      {"int'(a) '{b}", {"int", "'", "(", "a", ")", "'", "{", "b", "}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.src));
    EXPECT_EQ(rtlTexts(c.src), c.want);
  }
  // Without rtl, neither a pragma nor an unsized literal is cut so.
  EXPECT_EQ(texts(lex("a // synthesis translate_off\n'hFF", false)),
            (std::vector<std::string_view>{"a", "'", "hFF"}));
}

// A prefix matches in any case. Written in lower case it takes any word
// after it as its directive; written otherwise, only a word that holds a
// '_' or is followed by "on" or "off", so that prose stays a comment.
TEST(Lexer, PragmaPrefixes) {
  struct Case {
    std::string_view comment;
    std::vector<std::string> extra;
    bool want;
  };
  const Case cases[] = {
      {"// synthesis translate_off", {}, true},
      {"// Synthesis translate_off", {}, true},
      {"// SYNOPSYS translate_off", {}, true},
      {"/* Synopsys full_case parallel_case */", {}, true},
      {"// Verilator lint_off WIDTH", {}, true},
      {"//\tVerilator\tlint_off", {}, true},
      {"// VCS coverage off", {}, true},
      {"// vcs coverage on", {}, true},
      {"/* Pragma coverage ON */", {}, true},
      {"// verilator public", {}, true},
      {"// synthesis of this block is slow", {}, true},
      {"// Synthesis of this block is slow", {}, false},
      {"// VCS has a bug here", {}, false},
      {"// Verilator public", {}, false},
      {"// VCS off", {}, false},
      {"// Synthesis", {}, false},
      {"/* VCS */", {}, false},
      {"// synthesisx translate_off", {}, false},
      {"// vc translate_off", {}, false},
      {"// note: synthesis translate_off", {}, false},
      {"// mytool lint_off", {}, false},
      {"// mytool lint_off", {"mytool"}, true},
      {"// mytool anything", {"MyTool"}, true},
      {"// MyTool ignore", {"mytool"}, false},
      {"// MyTool ignore_this", {"MYTOOL"}, true},
      {"// MYTOOL", {"mytool"}, false},
      {"// other lint_off", {"mytool", "other"}, true},
      // Other letters fold by Unicode simple lower case.
      {"// \u00C9da check_on", {"\u00E9da"}, true},
      {"// \u00E9da check", {"\u00C9DA"}, true},
      {"// \u00C9da check", {"\u00E9da"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.comment)));
    EXPECT_EQ(isPragma(c.comment, c.extra), c.want);
  }
  // The lexer keeps the extra prefixes' pragmas under rtl only.
  const std::vector<std::string> extra = {"vendor"};
  const std::string_view src = "a // Vendor keep_net\nb";
  Lexer lx = lexerFor(src, {.rtl = true, .pragmas = extra});
  std::vector<std::string_view> got;
  Token t;
  while (nextToken(lx, t)) got.push_back(t.text);
  EXPECT_EQ(got,
            (std::vector<std::string_view>{"a", "// Vendor keep_net", "b"}));
  EXPECT_EQ(rtlTexts(src), (std::vector<std::string_view>{"a", "b"}));
  EXPECT_EQ(texts(lex(src, false)), (std::vector<std::string_view>{"a", "b"}));
}

TEST(Lexer, IdentClasses) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const char c = static_cast<char>(b);
    const bool letter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    const bool digit = b >= '0' && b <= '9';
    const std::string start = std::string(1, c) + "$";
    const Lexed s = lexAll(start, false);
    EXPECT_EQ(!s.err && texts(s.toks) == std::vector<std::string_view>{start},
              letter || b == '_' || b == '`' || b == '\\');
    const std::string inner = std::string("a") + c + "c";
    const Lexed i = lexAll(inner, false);
    EXPECT_EQ(!i.err && texts(i.toks) == std::vector<std::string_view>{inner},
              letter || digit || b == '_' || b == '$' || b == '.' || b == '\\');
  }
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' ||
         c == '\n';
}

bool isComment(const Token& t) {
  return t.text.size() >= 2 && t.text[0] == '/' &&
         (t.text[1] == '/' || t.text[1] == '*');
}

// With comments kept, only blanks lie between tokens; each text is its span,
// a prefix of it for a line comment, or the re-encoding of a high byte; the
// line is one more than the LFs before the end. Without comments, the same
// sequence comes out minus the comment tokens.
TEST(Lexer, SpansCoverInput) {
  int lexed = 0;
  for (const std::string& src : variedInputs()) {
    SCOPED_TRACE(testing::PrintToString(src));
    const Lexed kept = lexAll(src, true);
    const Lexed dropped = lexAll(src, false);
    ASSERT_EQ(kept.err.has_value(), dropped.err.has_value());
    if (kept.err) continue;
    ++lexed;
    int64_t prevEnd = 0;
    for (const Token& t : kept.toks) {
      ASSERT_LT(prevEnd, t.end);
      ASSERT_LE(prevEnd, t.off);
      ASSERT_LT(t.off, t.end);
      for (int64_t k = prevEnd; k < t.off; ++k) ASSERT_TRUE(isBlank(src[k]));
      std::string_view span(src.data() + t.off, t.end - t.off);
      ASSERT_FALSE(t.text.empty());
      if (isComment(t) && t.text[1] == '/') {
        ASSERT_TRUE(span.starts_with(t.text));
        for (char c : span.substr(t.text.size())) ASSERT_NE(c, '\n');
      } else if (static_cast<unsigned char>(span[0]) >= 0x80) {
        ASSERT_EQ(span.size(), 1u);
        ASSERT_EQ(t.text.size(), 2u);
      } else {
        ASSERT_EQ(t.text, span);
        ASSERT_EQ(t.text.data(), span.data());
      }
      ASSERT_EQ(t.line, 1 + std::count(src.data(), src.data() + t.end, '\n'));
      prevEnd = t.end;
    }
    for (char c : std::string_view(src).substr(prevEnd)) {
      ASSERT_TRUE(isBlank(c));
    }
    std::vector<Token> want;
    std::copy_if(kept.toks.begin(), kept.toks.end(), std::back_inserter(want),
                 [](const Token& t) { return !isComment(t); });
    ASSERT_EQ(dropped.toks.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
      ASSERT_EQ(dropped.toks[k].text, want[k].text);
      ASSERT_EQ(dropped.toks[k].off, want[k].off);
      ASSERT_EQ(dropped.toks[k].end, want[k].end);
      ASSERT_EQ(dropped.toks[k].line, want[k].line);
    }
  }
  EXPECT_GT(lexed, 5);  // the random inputs must not all fail to lex
}

// A scan may start at any token's first byte with the line there, as a
// unit's tokens are scanned again from its `off`: it gives the same tokens
// from that one on. So does nextTokenAt from a LexAt of the caller's,
// which moves as lx.pos and lx.line would and leaves those alone (here
// set to the end of input, where nextToken would find nothing).
TEST(Lexer, RestartsAtAnyTokenStart) {
  for (const std::string& src : variedInputs()) {
    SCOPED_TRACE(testing::PrintToString(src));
    for (bool keep : {false, true}) {
      const Lexed all = lexAll(src, keep);
      for (int64_t k = 0; k < std::ssize(all.toks); ++k) {
        const int64_t off = all.toks[k].off;
        const int64_t line = 1 + std::count(src.data(), src.data() + off, '\n');
        Lexer lx{.src = src, .keepComments = keep, .pos = off, .line = line};
        Lexer far{.src = src, .keepComments = keep, .pos = std::ssize(src)};
        LexAt at{.pos = off, .line = line};
        Token t;
        Token u;
        for (int64_t m = k; m < std::ssize(all.toks); ++m) {
          ASSERT_TRUE(nextToken(lx, t)) << k << " " << m;
          ASSERT_EQ(t.text, all.toks[m].text) << k << " " << m;
          ASSERT_EQ(t.off, all.toks[m].off) << k << " " << m;
          ASSERT_EQ(t.line, all.toks[m].line) << k << " " << m;
          ASSERT_TRUE(nextTokenAt(far, at, u)) << k << " " << m;
          ASSERT_EQ(u.text, t.text) << k << " " << m;
          ASSERT_EQ(u.off, t.off) << k << " " << m;
          ASSERT_EQ(u.end, t.end) << k << " " << m;
          ASSERT_EQ(u.line, t.line) << k << " " << m;
          ASSERT_EQ(at.pos, lx.pos) << k << " " << m;
          ASSERT_EQ(at.line, lx.line) << k << " " << m;
        }
        ASSERT_FALSE(nextToken(lx, t));
        ASSERT_EQ(lx.err.has_value(), all.err.has_value());
        ASSERT_FALSE(nextTokenAt(far, at, u));
        ASSERT_EQ(far.err.has_value(), all.err.has_value());
        EXPECT_EQ(at.pos, lx.pos);
        EXPECT_EQ(at.line, lx.line);
        EXPECT_EQ(far.pos, std::ssize(src));
        EXPECT_EQ(far.line, 1);
      }
    }
  }
}

// A second scanner written row by row from the scanner's table: slow, plain
// and sharing no code with the lexer, so the two can be compared on inputs
// nobody thought to write down.
struct RefToken {
  std::string text;
  int64_t line = 0;
  int64_t off = 0;
  int64_t end = 0;
};

struct RefResult {
  std::vector<RefToken> toks;
  std::string err;  // empty when the input lexes; then `toks` are those
                    // before the fault
};

bool refLetter(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool refDigit(int c) { return c >= '0' && c <= '9'; }
bool refIdentStart(int c) { return refLetter(c) || c == '_'; }
bool refIdentChar(int c) {
  return refIdentStart(c) || refDigit(c) || c == '$' || c == '.' || c == '\\';
}

// The White_Space characters, UTF-8 encoded. Stripping their encodings from
// the end of a text is enough: the lead byte of a character that ends the text
// cannot be read as part of an earlier one, valid or not.
constexpr std::string_view refWhite[] = {
    "\t",           "\n",           "\v",
    "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80",
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
    "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80"};

std::string refTrim(std::string s) {
  for (bool cut = true; cut;) {
    cut = false;
    for (std::string_view w : refWhite) {
      if (std::string_view(s).ends_with(w)) {
        s.resize(s.size() - w.size());
        cut = true;
      }
    }
  }
  return s;
}

RefResult RefTokenenize(std::string_view s, bool keepComments) {
  const int64_t n = std::ssize(s);
  auto byte = [&](int64_t k) {
    return k < n ? static_cast<unsigned char>(s[k]) : -1;
  };
  auto lineFeeds = [&](int64_t a, int64_t b) {
    return std::count(s.begin() + a, s.begin() + b, '\n');
  };
  RefResult out;
  auto fail = [&out](int64_t line, std::string_view what) {
    out.err = "line " + std::to_string(line) + ": " + std::string(what);
    return out;
  };
  int64_t line = 1;
  int64_t i = 0;
  while (i < n) {
    const int c = byte(i);
    int64_t e = i + 1;  // the row's extent is [i, e)
    auto span = [&] { return std::string(s.substr(i, e - i)); };
    auto emit = [&](std::string text) {
      out.toks.push_back({std::move(text), line, i, e});
    };
    if (c == '\n') {
      ++line;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
    } else if (c == '/' && byte(i + 1) == '/') {
      while (e < n && s[e] != '\n') ++e;
      if (keepComments) emit(refTrim(span()));
    } else if (c == '/' && byte(i + 1) == '*') {
      int64_t close = i + 2;
      while (close + 1 < n && !(s[close] == '*' && s[close + 1] == '/')) {
        ++close;
      }
      if (close + 1 >= n) return fail(line, "unterminated block comment");
      e = close + 2;
      line += lineFeeds(i, e);
      if (keepComments) emit(span());
    } else if (c == '"') {
      while (e < n && s[e] != '"') e += s[e] == '\\' && e + 1 < n ? 2 : 1;
      if (e >= n) return fail(1 + lineFeeds(0, n), "unterminated string");
      ++e;
      line += lineFeeds(i, e);
      emit(span());
    } else if (c == '`') {
      while (refIdentChar(byte(e))) ++e;
      emit(span());
    } else if (c == '\\') {
      while (e < n && s[e] != ' ' && s[e] != '\t' && s[e] != '\n' &&
             s[e] != '\r') {
        ++e;
      }
      emit(span());
    } else if (refDigit(c)) {
      for (int b = byte(e);
           refLetter(b) || refDigit(b) || b == '_' || b == '\'' || b == '.';
           b = byte(++e)) {
      }
      emit(span());
    } else if (refIdentStart(c)) {
      while (refIdentChar(byte(e))) ++e;
      emit(span());
    } else if (c < 0x80) {
      emit(span());
    } else {  // the code point c as two UTF-8 bytes
      emit({static_cast<char>(0xC0 | c >> 6),
            static_cast<char>(0x80 | (c & 0x3F))});
    }
    i = e;
  }
  return out;
}

// The first place where the lexer and refTokenize disagree on `src`.
testing::AssertionResult sameAsRef(const std::string& src, bool keep,
                                   const RefResult& want) {
  const Lexed got = lexAll(src, keep);
  auto fail = [&] {
    return testing::AssertionFailure()
           << testing::PrintToString(src) << " keepComments=" << keep << ": ";
  };
  if (got.err.has_value() != !want.err.empty() ||
      (got.err && got.err->msg != want.err)) {
    return fail() << "error " << (got.err ? got.err->msg : "(none)")
                  << ", want " << (want.err.empty() ? "(none)" : want.err);
  }
  if (got.toks.size() != want.toks.size()) {
    return fail() << got.toks.size() << " tokens, want " << want.toks.size();
  }
  for (size_t k = 0; k < want.toks.size(); ++k) {
    const Token& g = got.toks[k];
    const RefToken& w = want.toks[k];
    if (g.text != w.text || g.line != w.line || g.off != w.off ||
        g.end != w.end) {
      return fail() << "token " << k << " is "
                    << testing::PrintToString(std::string(g.text)) << " line "
                    << g.line << " [" << g.off << ", " << g.end << "), want "
                    << testing::PrintToString(w.text) << " line " << w.line
                    << " [" << w.off << ", " << w.end << ")";
    }
  }
  return testing::AssertionSuccess();
}

// Random short inputs over the bytes that steer the scanner, each lexed both
// with and without comments and compared token by token with the reference.
TEST(Lexer, MatchesReferenceScanner) {
  const std::string_view alphabet[] = {
      "a", "Z", "_", "0", "9", "$", ".", "'", "\"", "\\", "/", "*", "`", "(",
      ")", "[", "]", "{", "}", ";", " ", "\t", "\r", "\n", "\f", "\v", "\0"sv,
      "//", "/*", "*/", "\xC2\xA0", "\xC2\x85", "\xE3\x80\x80", "\xE2\x80\xA8",
      // Runs longer than the sixteen bytes the lexer tests at a time.
      "abcdefghij_$0123456789.xyz", " \t \r\n\f\v         \n\n      ",
      "[0]:+-=<>~!@#%^&|?[1]"};
  const size_t pieces = std::size(alphabet);
  std::mt19937 rng(2024);
  int lexed = 0;
  int strings = 0;
  int comments = 0;
  for (int k = 0; k < 20000; ++k) {
    std::string src;
    // One input in eight is long enough to cross the 64-byte blocks that
    // the lexer reads its byte classes in.
    const int most = k % 8 == 0 ? 200 : 40;
    for (int len = static_cast<int>(rng() % most); len > 0; --len) {
      size_t p = rng() % (pieces + 8);  // a high byte one time in five
      if (p < pieces) {
        src += alphabet[p];
      } else {
        src += static_cast<char>(0x80 + rng() % 0x80);
      }
    }
    for (bool keep : {false, true}) {
      const RefResult r = RefTokenenize(src, keep);
      ASSERT_TRUE(sameAsRef(src, keep, r));
      lexed += r.err.empty();
      strings += r.err.ends_with("string");
      comments += r.err.ends_with("comment");
    }
  }
  // The generator must reach every outcome often, or the comparison is idle.
  EXPECT_GT(lexed, 5000);
  EXPECT_GT(strings, 1000);
  EXPECT_GT(comments, 1000);
}

// Every White_Space character lies in the first 64K code points; there, a
// line comment loses a trailing character exactly when it is one of them (no
// other separator, format or control character).
TEST(Lexer, CommentTrimsExactlyWhiteSpace) {
  for (int cp = 0x80; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp < 0xE000) continue;  // surrogates encode nothing
    std::string ch;
    if (cp < 0x800) {
      ch = {static_cast<char>(0xC0 | cp >> 6),
            static_cast<char>(0x80 | (cp & 0x3F))};
    } else {
      ch = {static_cast<char>(0xE0 | cp >> 12),
            static_cast<char>(0x80 | (cp >> 6 & 0x3F)),
            static_cast<char>(0x80 | (cp & 0x3F))};
    }
    const bool white = std::find(std::begin(refWhite), std::end(refWhite),
                                 ch) != std::end(refWhite);
    const std::string src = "// a" + ch;  // outlives the token views
    const std::vector<Token> toks = lex(src, true);
    ASSERT_EQ(toks.size(), 1u);
    ASSERT_EQ(toks[0].text, white ? "// a" : src) << std::hex << cp;
  }
}

// The index of each unit's first token in `toks`, which must be a token's
// start; -1 where none starts there.
std::vector<int64_t> firstTokens(const std::vector<Unit>& units,
                                 const std::vector<Token>& toks) {
  std::vector<int64_t> out;
  for (const Unit& u : units) {
    auto it = std::find_if(toks.begin(), toks.end(),
                           [&u](const Token& t) { return t.off == u.off; });
    out.push_back(it == toks.end() ? -1 : it - toks.begin());
  }
  return out;
}

TEST(Units, Boundaries) {
  struct Want {
    int64_t tokens, startLine, endLine;
  };
  struct Case {
    std::string name;
    std::string src;
    bool keep;
    std::vector<Want> want;
    bool ignoreCase = false;
  };
  const Case cases[] = {
      {"no tokens", "// only\n", false, {}},
      {"module and endmodule",
       "module m ;\nendmodule",
       false,
       {{3, 1, 1}, {1, 2, 2}}},
      {"for header stays with its body",
       "for ( i = 0 ; i < 4 ; i = i + 1 ) x = i ;",
       false,
       {{20, 1, 1}}},
      {"stray closers leave depth at 0",
       "a ) ; b ] } ;",
       false,
       {{3, 1, 1}, {4, 1, 1}}},
      {"other end keywords do not end a unit",
       "endtable endprimitive module m ; end endcase join x ;",
       false,
       {{5, 1, 1}, {5, 1, 1}}},
      {"endspecify ends, ENDMODULE does not",
       "specify endspecify ENDMODULE ; Endspecify x",
       false,
       {{2, 1, 1}, {2, 1, 1}, {2, 1, 1}}},
      {"ENDMODULE and Endspecify end when case is ignored",
       "specify endspecify ENDMODULE ; Endspecify x",
       false,
       {{2, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
       true},
      {"ignoring case leaves other words alone",
       "ENDMODULEX ; EndModule_ ;",
       false,
       {{2, 1, 1}, {2, 1, 1}},
       true},
      {"terminators inside brackets",
       "f ( a ; b ) [ endmodule ] { ; } ;",
       false,
       {{13, 1, 1}}},
      {"only a one-byte text is a bracket",
       "\\a( b ;\nc ;",
       false,
       {{3, 1, 1}, {2, 2, 2}}},
      {"1000 tokens without terminator",
       rep(1000, "x "),
       false,
       {{401, 1, 1}, {401, 1, 1}, {198, 1, 1}}},
      {"401st token is a terminator",
       rep(400, "x ") + "; y ;",
       false,
       {{401, 1, 1}, {2, 1, 1}}},
      {"unclosed bracket runs to the cut, then depth restarts",
       "( " + rep(399, "x ") + "endmodule ; ) ; z ;",
       false,
       {{401, 1, 1}, {1, 1, 1}, {2, 1, 1}, {2, 1, 1}}},
      {"unclosed bracket runs to the end",
       "a ( ;\nendmodule\nb ;",
       false,
       {{6, 1, 3}}},
      {"directive line then statement",
       "\n\n`define W 8\nwire [`W-1:0] w ;\n",
       false,
       {{3, 3, 3}, {10, 4, 4}}},
      {"directive inside a statement does not split",
       "wire\n`W x ;",
       false,
       {{4, 1, 2}}},
      {"directive runs to its line end only",
       "`a b ; c\nd ;",
       false,
       {{4, 1, 1}, {2, 2, 2}}},
      {"directive line longer than the cut stays whole",
       "`define L " + rep(500, "x ") + "\ny ;",
       false,
       {{502, 1, 1}, {2, 2, 2}}},
      {"block comment closing later leaves the directive",
       "`define X /* a\n */ y ;",
       true,
       {{2, 1, 1}, {3, 1, 2}}},
      {"dropped comment: its lines still counted",
       "`define X /* a\n */ y ;",
       false,
       {{2, 1, 1}, {2, 2, 2}}},
      {"string closing later leaves the directive",
       "`x \"a\nb\" ;",
       false,
       {{1, 1, 1}, {2, 1, 2}}},
      {"backslash continuation",
       "`define M a \\\n  b ;",
       false,
       {{4, 1, 1}, {2, 2, 2}}},
      {"two statements on one line",
       "a = 1 ; b = 2 ;",
       false,
       {{4, 1, 1}, {4, 1, 1}}},
      {"comment line opens the next unit",
       "a ;\n// c\nb ;",
       true,
       {{2, 1, 1}, {3, 2, 3}}},
      // A unit spans the whole of its first token, so a listing of it shows
      // where a comment or string that opens it begins.
      {"block comment starts on its first line",
       "a ;\n/* c\n*/ b ;",
       true,
       {{2, 1, 1}, {3, 2, 3}}},
      {"statement over lines 5 to 7",
       "\n\n\n\nassign\n x =\n y ;",
       false,
       {{5, 5, 7}}},
      {"string spanning lines ends the unit on its last line",
       "a\n\"b\nc\" ;",
       false,
       {{3, 1, 3}}},
      {"unterminated tail", "a ; b c", false, {{2, 1, 1}, {2, 1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<File> f = fileOf(c.src);
    const std::vector<Token> toks = lex(f->src, c.keep);
    const std::vector<Unit> units =
        unitsOf(*f, {.keepComments = c.keep, .ignoreCase = c.ignoreCase});
    ASSERT_EQ(units.size(), c.want.size());
    const std::vector<int64_t> first = firstTokens(units, toks);
    for (size_t k = 0; k < units.size(); ++k) {
      SCOPED_TRACE(k);
      const int64_t next =
          k + 1 < units.size() ? first[k + 1] : std::ssize(toks);
      EXPECT_EQ(first[k], k == 0 ? 0 : first[k - 1] + c.want[k - 1].tokens);
      EXPECT_EQ(next - first[k], c.want[k].tokens);
      EXPECT_EQ(units[k].startLine, c.want[k].startLine);
      EXPECT_EQ(units[k].endLine, c.want[k].endLine);
    }
  }
}

// The key of the unit that `toks` make up, folded token by token.
uint64_t keyOf(std::span<const Token> toks, const ScanOptions& opt) {
  uint64_t h = fnvBasis;
  for (const Token& t : toks) h = hashToken(h, t.text, opt);
  return h;
}

TEST(Units, Keys) {
  {
    std::unique_ptr<File> f = fileOf("abc");
    const std::vector<Unit> units = unitsOf(*f, {});
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].key, 0xfc182483ee0806dcULL);
    EXPECT_EQ(fnvText(fnvBasis, "abc"), 0xfc182483ee0806dcULL);
  }
  struct Case {
    std::string a, b;
    bool same;
    bool sameIgnoringCase;
  };
  const Case cases[] = {
      {"assign x = a & b ;", "assign\n  x=a&b; // why", true, true},
      {"assign x = a /* c */ & b ;", "assign x = a & b ;", true, true},
      {"ab ;", "a b ;", false, false},
      {"a b ;", "a  b ;", true, true},
      {"x = \"a b\" ;", "x = \"a  b\" ;", false, false},
      {"x = 1 ;", "x = 2 ;", false, false},
      {"n = net_000000001 ;", "n = net_000000002 ;", false, false},
      {"x\xE9 ;", "x\xC3\xA9 ;", false, false},  // Latin-1 vs UTF-8 é
      {"a\0b ;"s, "a\0c ;"s, false, false},
      {"MODULE M ;", "module m ;", false, true},
      {"x = \"AB\" ;", "x = \"ab\" ;", false, true},  // strings fold too
      {"x = 8'HFF ;", "x = 8'hff ;", false, true},
      {"\\A ;", "\\a ;", false, true},
      {"x\xC9 ;", "x\xE9 ;", false, true},  // É and é, one byte each
      {"\"\xC3\x89T\" ;", "\"\xC3\xA9t\" ;", false, true},
      {"\"\xCE\xA3\" ;", "\"\xCF\x82\" ;", false, false},  // Σ is σ, not ς
      // Bytes that are not UTF-8 in a text with high bytes fold to U+FFFD.
      {"\"A\xFF\" ;", "\"a\xFE\" ;", false, true},
      {"\"A\xFF\" ;", "\"a\xEF\xBF\xBD\" ;", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.a + " | " + c.b));
    for (bool ignoreCase : {false, true}) {
      SCOPED_TRACE(ignoreCase);
      const ScanOptions opt{.ignoreCase = ignoreCase};
      std::unique_ptr<File> fa = fileOf(c.a);
      std::unique_ptr<File> fb = fileOf(c.b);
      const std::vector<Unit> ua = unitsOf(*fa, opt);
      const std::vector<Unit> ub = unitsOf(*fb, opt);
      ASSERT_EQ(ua.size(), 1u);
      ASSERT_EQ(ub.size(), 1u);
      EXPECT_EQ(ua[0].key == ub[0].key,
                ignoreCase ? c.sameIgnoringCase : c.same);
    }
  }
}

// Folding inside the hash gives the key of the lower-cased text, on the
// ASCII path and the Unicode one alike, and comparedText is that text.
TEST(Units, CaseFoldedKeys) {
  const std::string_view cases[] = {
      "",          "abc",
      "ABC_x9$",   "@[{",
      "\xC3\x83",  "\"\xC3\x89T\xC3\xA9\"",
      "\"A\xFF\"", "\xCE\xA3x",
      "Z\0Y"sv,    "\xE2\x80\xA8Q",
  };
  const ScanOptions fold{.ignoreCase = true};
  for (std::string_view text : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    for (uint64_t h : {fnvBasis, uint64_t{12345}}) {
      EXPECT_EQ(hashToken(h, text, {}), fnvText(h, text));
      EXPECT_EQ(hashToken(h, text, fold), fnvText(h, lowerText(text)));
    }
    EXPECT_EQ(comparedText(text, {}), text);
    EXPECT_EQ(comparedText(text, fold), lowerText(text));
  }
}

// Under rtl, based literals compare by value case and pragma comments by
// their words; nothing else that differs becomes equal.
TEST(Units, RtlKeys) {
  struct Case {
    std::string a, b;
    bool same;     // without rtl
    bool sameRtl;  // with rtl
  };
  const Case cases[] = {
      {"x = 8'hFF ;", "x = 8'hff ;", false, true},
      {"x = 4'B1010 ;", "x = 4'b1010 ;", false, true},
      {"x = 'HfF ;", "x = 'hFf ;", false, true},
      {"x = 8'hxZ ;", "x = 8'HXz ;", false, true},
      {"x = 8'hFF ;", "x = 8'hFE ;", false, false},
      {"x = 8'hFF ;", "x = 'hFF ;", false, false},
      {"FF = 1 ;", "ff = 1 ;", false, false},  // names keep their case
      {"x = 1E3 ;", "x = 1e3 ;", false, false},
      {"x = \"8'hFF\" ;", "x = \"8'hff\" ;", false, false},
      {"a ; // synthesis translate_off\n", "a ;\n", true, false},
      {"a ; // note\n", "a ;\n", true, true},
      {"a ; //  synthesis   translate_off \n",
       "a ; // synthesis translate_off\n", true, true},
      {"a ; // synthesis translate_off\n", "a ; // synthesis translate_on\n",
       true, false},
      {"a ; /* synthesis full_case */", "a ; // synthesis full_case\n", true,
       false},
      // A prefix compares in any case, the rest of the pragma as written.
      {"a ; // Synthesis translate_off\n", "a ; // synthesis translate_off\n",
       true, true},
      {"a ; // VCS coverage off\n", "a ; /* vcs  coverage off */", true, false},
      {"a ; // synthesis TRANSLATE_OFF\n", "a ; // synthesis translate_off\n",
       true, false},
      {"a ; // Synthesis of this block is slow\n", "a ;\n", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.a + " | " + c.b));
    for (bool on : {false, true}) {
      const ScanOptions opt{.rtl = on};
      std::unique_ptr<File> fa = fileOf(c.a);
      std::unique_ptr<File> fb = fileOf(c.b);
      std::vector<uint64_t> ka;
      std::vector<uint64_t> kb;
      for (const Unit& u : unitsOf(*fa, opt)) ka.push_back(u.key);
      for (const Unit& u : unitsOf(*fb, opt)) kb.push_back(u.key);
      EXPECT_EQ(ka == kb, on ? c.sameRtl : c.same) << "rtl " << on;
    }
  }
  // The folded form is what refinement compares as well.
  EXPECT_EQ(comparedText("8'HfF", rtl), "8'hff");
  EXPECT_EQ(comparedText("//  pragma  translate_off ", rtl),
            "//pragma translate_off ");
  EXPECT_EQ(comparedText("8'HfF", {}), "8'HfF");
  EXPECT_EQ(comparedText("// VCS  coverage Off", rtl), "//vcs coverage Off ");
  EXPECT_EQ(comparedText("// Verilator lint_off WIDTH",
                         {.ignoreCase = true, .rtl = true}),
            "//verilator lint_off width ");
  // Without the prefix known, a kept comment keeps its first word's case.
  EXPECT_EQ(comparedText("// Vendor keep_net", rtl), "//Vendor keep_net ");
  const std::vector<std::string> extra = {"vendor"};
  EXPECT_EQ(comparedText("// Vendor keep_net", {.rtl = true, .pragmas = extra}),
            "//vendor keep_net ");
}

// Under rtl every end keyword ends a unit and takes its ": label" along; a
// `define continued by '\' and a macro call with open brackets go on over
// lines (the call up to the unit bound).
TEST(Units, RtlBoundaries) {
  struct Want {
    int64_t tokens, startLine, endLine;
  };
  struct Case {
    std::string name;
    std::string src;
    std::vector<Want> want;
    ScanOptions opt = rtl;
  };
  const Case cases[] = {
      {"end keywords end units",
       "if ( a ) x = 1 ; end else y = 2 ; endcase",
       {{8, 1, 1}, {1, 1, 1}, {5, 1, 1}, {1, 1, 1}}},
      {"labels stay with their end keyword",
       "endmodule : m\nmodule n ; end : b x ;",
       {{3, 1, 1}, {3, 2, 2}, {3, 2, 2}, {2, 2, 2}}},
      {"a colon without a label goes on",
       "end : ; x ;",
       {{2, 1, 1}, {1, 1, 1}, {2, 1, 1}}},
      {"define continued by backslashes",
       "`define A(x) x + \\\n  1 \\\n  - 2\nwire w ;",
       {{12, 1, 3}, {3, 4, 4}}},
      {"comments leave the continuation as it is",
       "`define A \\\n// note \\\n  x \\\n  // last\n  y\nwire w ;",
       {{6, 1, 5}, {3, 6, 6}}},
      {"kept comments leave the continuation as it is",
       "`define A \\\n// note \\\n  x \\\n  // last\n  y\nwire w ;",
       {{8, 1, 5}, {3, 6, 6}},
       {.keepComments = true, .rtl = true}},
      {"macro call over lines",
       "`ASSERT(a,\n  b)\nwire w ;",
       {{6, 1, 2}, {3, 3, 3}}},
      {"a macro call left open stops at the bound",
       "`M(\n" + rep(500, "x\n"),
       {{401, 1, 400}, {101, 401, 501}}},
      {"pragma comments are tokens of the unit that follows",
       "a ;\n// synthesis translate_off\nb ;",
       {{2, 1, 1}, {3, 2, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<File> f = fileOf(c.src);
    const std::vector<Unit> units = unitsOf(*f, c.opt);
    const std::vector<Token> toks = [&] {
      Lexer lx = lexerFor(f->src, c.opt);
      std::vector<Token> out;
      Token t;
      while (nextToken(lx, t)) out.push_back(t);
      return out;
    }();
    const std::vector<int64_t> first = firstTokens(units, toks);
    ASSERT_EQ(units.size(), c.want.size());
    for (size_t k = 0; k < units.size(); ++k) {
      SCOPED_TRACE(k);
      const int64_t next =
          k + 1 < units.size() ? first[k + 1] : std::ssize(toks);
      EXPECT_EQ(next - first[k], c.want[k].tokens);
      EXPECT_EQ(units[k].startLine, c.want[k].startLine);
      EXPECT_EQ(units[k].endLine, c.want[k].endLine);
    }
  }
}

// Under rtl a macro call that opens a statement ends with its line, also
// after a pragma or a kept comment, and a brace block at statement level
// ends with its '}'. `statement` says whether the checks see the unit
// start a statement: the units these cuts add inside one must not count,
// so that the findings stay those of the statements as a whole.
TEST(Units, RtlInnerUnits) {
  struct Want {
    int64_t tokens, startLine, endLine;
    bool statement;
  };
  struct Case {
    std::string name;
    std::string src;
    std::vector<Want> want;
    bool keep = false;
  };
  const Case cases[] = {
      {"macro calls after a pragma, one a line",
       "// synthesis translate_off\n`FOO(a)\n`FOO(b)\n`FOO(c)\nassign x = y ;",
       {{5, 1, 2, true}, {4, 3, 3, false}, {4, 4, 4, false}, {5, 5, 5, false}}},
      {"macro call after a kept comment",
       "// note\n`FOO(a)\n`FOO(b)\nwire w ;",
       {{5, 1, 2, true}, {4, 3, 3, false}, {3, 4, 4, false}},
       true},
      {"a dropped comment leaves directive units",
       "// note\n`FOO(a)\n`FOO(b)\nwire w ;",
       {{4, 2, 2, true}, {4, 3, 3, true}, {3, 4, 4, true}}},
      {"a macro call inside a statement stays in it",
       "// synthesis keep\nwire\n`W x ;\ny ;",
       {{5, 1, 3, true}, {2, 4, 4, true}}},
      {"a macro line goes on while its brackets are open",
       "// pragma x\n`FOO(a,\n b)\n`FOO(c)\n",
       {{7, 1, 3, true}, {4, 4, 4, false}}},
      {"a macro line goes on after a backslash",
       "// pragma x\n`define A x \\\n y\nwire w ;",
       {{6, 1, 3, true}, {3, 4, 4, false}}},
      {"a ';' still ends the statement on a macro line",
       "// pragma x\n`FOO(a) ; b ;\nc ;",
       {{6, 1, 2, true}, {2, 2, 2, true}, {2, 3, 3, true}}},
      {"coverpoints and a cross",
       "covergroup cg ;\n"
       "coverpoint a { bins x = { 1 } ; }\n"
       "cp_b : coverpoint b { bins y = { 2 } ; }\n"
       "cross a , b iff ( en ) ;\n"
       "endgroup",
       {{3, 1, 1, true},
        {11, 2, 2, true},
        {13, 3, 3, false},
        {9, 4, 4, false},
        {1, 5, 5, true}}},
      {"a constraint block with a nested block",
       "constraint c { a < b ; if ( m ) { a == 1 ; } }\nint x ;",
       {{19, 1, 1, true}, {3, 2, 2, false}}},
      {"a macro call after a brace block",
       "constraint c { a < b ; }\n`FOO(a)\n`FOO(b)\nint x ;",
       {{8, 1, 1, true}, {4, 2, 2, false}, {4, 3, 3, false}, {3, 4, 4, false}}},
      {"a concatenation stays with its ';'",
       "assign x = { a , b } ;\nassign y = { c { d } } ;",
       {{9, 1, 1, true}, {10, 2, 2, true}}},
      {"a struct typedef stays with its name",
       "typedef struct packed { logic a ; logic b ; } name_t ;\nint x ;",
       {{13, 1, 1, true}, {3, 2, 2, true}}},
      {"a block followed by ';' keeps it",
       "c . randomize ( ) with { a < 3 ; } ;\nint x ;",
       {{13, 1, 1, true}, {3, 2, 2, true}}},
      {"a block inside brackets ends nothing",
       "assert ( c . randomize ( ) with { a ; } ) ;\nint x ;",
       {{14, 1, 1, true}, {3, 2, 2, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScanOptions opt{.keepComments = c.keep, .rtl = true};
    std::unique_ptr<File> f = fileOf(c.src);
    const std::vector<Unit> units = unitsOf(*f, opt);
    std::vector<Token> toks;
    std::vector<bool> statement;
    Lexer lx = lexerFor(f->src, opt);
    UnitSplitter split{.opt = opt};
    Token t;
    while (nextToken(lx, t)) {
      toks.push_back(t);
      if (feed(split, t, keywordOf(t.text, opt))) {
        statement.push_back(startsStatement(split));
      }
    }
    const std::vector<int64_t> first = firstTokens(units, toks);
    ASSERT_EQ(units.size(), c.want.size());
    ASSERT_EQ(statement.size(), c.want.size());
    for (size_t k = 0; k < units.size(); ++k) {
      SCOPED_TRACE(k);
      const int64_t next =
          k + 1 < units.size() ? first[k + 1] : std::ssize(toks);
      EXPECT_EQ(next - first[k], c.want[k].tokens);
      EXPECT_EQ(units[k].startLine, c.want[k].startLine);
      EXPECT_EQ(units[k].endLine, c.want[k].endLine);
      EXPECT_EQ(statement[k], c.want[k].statement);
    }
    // Without rtl, content cuts alone cut none of these.
    std::vector<int64_t> plain;
    std::vector<int64_t> cut;
    for (const Unit& u : unitsOf(*f, {.keepComments = c.keep})) {
      plain.push_back(u.off);
    }
    for (const Unit& u :
         unitsOf(*f, {.keepComments = c.keep, .contentCuts = true})) {
      cut.push_back(u.off);
    }
    EXPECT_EQ(cut, plain);
  }
}

// A list statement: `head` then `items` joined by ", ", then `tail`.
std::string listStatement(const std::string& head,
                          const std::vector<std::string>& items,
                          const std::string& tail) {
  std::string s = head;
  for (size_t k = 0; k < items.size(); ++k) {
    s += (k == 0 ? " " : " , ") + items[k];
  }
  return s + " " + tail + "\n";
}

// The keys of the units `src` scans to under `opt`.
std::vector<uint64_t> unitKeys(const std::string& src, const ScanOptions& opt) {
  std::unique_ptr<File> f = fileOf(src);
  std::vector<uint64_t> out;
  for (const Unit& u : unitsOf(*f, opt)) out.push_back(u.key);
  return out;
}

// How many units of `a` and of `b` are not in a longest common run of keys.
std::pair<int64_t, int64_t> unmatched(const std::vector<uint64_t>& a,
                                      const std::vector<uint64_t>& b) {
  std::vector<std::vector<int64_t>> t(a.size() + 1,
                                      std::vector<int64_t>(b.size() + 1));
  for (size_t i = a.size(); i-- > 0;) {
    for (size_t j = b.size(); j-- > 0;) {
      t[i][j] = a[i] == b[j] ? t[i + 1][j + 1] + 1
                             : std::max(t[i + 1][j], t[i][j + 1]);
    }
  }
  return {std::ssize(a) - t[0][0], std::ssize(b) - t[0][0]};
}

// Cut by content, a long list changes in one place when one item is
// inserted, deleted or changed: at most the unit that held the item and
// the one a new comma may cut off. Cut every 401 tokens, everything after
// the edit shifts.
TEST(Units, ContentCutsKeepEditsLocal) {
  std::mt19937 rng(11);
  const struct {
    std::string head, tail;
    std::string item;  // with one %d for the item's number
  } lists[] = {
      {"wire", ";", "n%d"},
      {"module m #(", ") ( input a ) ;", "parameter P%d = %d"},
      {"sub u (", ") ;", ".p%d ( x [ %d ] )"},
      {"assign y = {", "} ;", "a%d [ 3 : 0 ]"},
  };
  const ScanOptions cuts{.contentCuts = true};
  int shifted = 0;
  for (const auto& l : lists) {
    for (int round = 0; round < 20; ++round) {
      SCOPED_TRACE(l.head + " round " + std::to_string(round));
      std::vector<std::string> items;
      const int n = 100 + static_cast<int>(rng() % 300);
      for (int k = 0; k < n; ++k) {
        std::string it = l.item;
        for (size_t at; (at = it.find("%d")) != std::string::npos;) {
          it.replace(at, 2, std::to_string(k));
        }
        items.push_back(it);
      }
      std::vector<std::string> edited = items;
      const size_t at = rng() % items.size();
      switch (round % 3) {
        case 0:
          edited.insert(edited.begin() + static_cast<long>(at), "extra");
          break;
        case 1:
          edited.erase(edited.begin() + static_cast<long>(at));
          break;
        default:
          edited[at] = "changed";
      }
      const std::string a = listStatement(l.head, items, l.tail);
      const std::string b = listStatement(l.head, edited, l.tail);
      const auto [ua, ub] = unmatched(unitKeys(a, cuts), unitKeys(b, cuts));
      EXPECT_LE(ua, 2);
      EXPECT_LE(ub, 2);
      // rtl cuts the same way.
      EXPECT_EQ(unitKeys(a, cuts).size(), unitKeys(a, rtl).size());
      const auto [pa, pb] = unmatched(unitKeys(a, {}), unitKeys(b, {}));
      shifted += pa + pb > 4;
    }
  }
  // Without content cuts, an edit that changes the token count ahead of a
  // 401-token cut shifts every later cut: many of these rounds do.
  EXPECT_GT(shifted, 20);
}

// Statements below the minimum are never cut by content, and no unit grows
// past the bound.
TEST(Units, ContentCutsLeaveShortStatementsWhole) {
  const ScanOptions cuts{.contentCuts = true};
  std::vector<std::string> shortItems;
  for (int k = 0; k < 30; ++k) shortItems.push_back('n' + std::to_string(k));
  const std::string shortList = listStatement("wire", shortItems, ";");
  EXPECT_EQ(unitKeys(shortList, cuts), unitKeys(shortList, {}));
  // No comma at depth 0 or 1: only the bound cuts.
  const std::string deep = "x = f ( g ( " + rep(150, "a , ") + "b ) ) ;";
  EXPECT_EQ(unitKeys(deep, cuts), unitKeys(deep, {}));
  std::vector<std::string> many;
  for (int k = 0; k < 3000; ++k) many.push_back('n' + std::to_string(k));
  const std::string longList = listStatement("wire", many, ";");
  std::unique_ptr<File> f = fileOf(longList);
  const std::vector<Unit> units = unitsOf(*f, cuts);
  // About one comma in eight cuts.
  EXPECT_GT(units.size(), 200u);
  EXPECT_LT(units.size(), 600u);
  for (size_t k = 0; k + 1 < units.size(); ++k) {
    // Each unit starts right after a comma.
    EXPECT_EQ(f->src.substr(static_cast<size_t>(units[k + 1].off) - 2, 2),
              ", ");
  }
}

// Over varied inputs: units cover the tokens in order, each holds 1 to 401
// tokens (a directive unit one line's worth), lines follow the tokens and
// keys fold hashToken over the run.
TEST(Units, CoverTokens) {
  int scanned = 0;
  for (const std::string& src : variedInputs()) {
    SCOPED_TRACE(testing::PrintToString(src));
    std::unique_ptr<File> f = fileOf(src);
    for (bool keep : {false, true}) {
      for (bool ignoreCase : {false, true}) {
        const ScanOptions opt{.keepComments = keep, .ignoreCase = ignoreCase};
        const Lexed lexed = lexAll(f->src, keep);
        Result<Scan> r = scanFile(*f, opt, true, false);
        ASSERT_EQ(r.err.has_value(), lexed.err.has_value());
        if (r.err) continue;
        ++scanned;
        const std::vector<Token>& toks = lexed.toks;
        const std::vector<Unit>& units = r.value.units;
        const std::vector<int64_t> first = firstTokens(units, toks);
        int64_t prevEnd = 1;
        for (size_t k = 0; k < units.size(); ++k) {
          const Unit& u = units[k];
          const int64_t next =
              k + 1 < units.size() ? first[k + 1] : std::ssize(toks);
          // Each unit starts at a token, the first at the first token, and
          // holds every token up to the next unit's first.
          ASSERT_EQ(first[k] == 0, k == 0);
          ASSERT_GE(first[k], 0);
          ASSERT_GT(next, first[k]);
          std::span<const Token> run(toks.data() + first[k], next - first[k]);
          if (run[0].text[0] == '`') {
            ASSERT_EQ(u.endLine, u.startLine);
          } else {
            ASSERT_LE(std::ssize(run), unitTokenLimit);
          }
          ASSERT_EQ(u.startLine, tokenFirstLine(run.front()));
          ASSERT_EQ(u.endLine, run.back().line);
          ASSERT_GE(u.startLine, prevEnd);
          ASSERT_EQ(u.key, keyOf(run, opt));
          prevEnd = u.endLine;
        }
        ASSERT_EQ(units.empty(), toks.empty());
      }
    }
  }
  EXPECT_GT(scanned, 20);  // the random inputs must not all fail to scan
}

// sameText is comparedText's equality, taking the short ways where it can.
TEST(Lexer, SameText) {
  struct Case {
    std::string_view x, y;
    bool plain, folded, rtl;
  };
  const Case cases[] = {
      {"abc", "abc", true, true, true},
      {"abc", "abd", false, false, false},
      {"ab", "abc", false, false, false},
      {"ABC_x9$", "abc_X9$", false, true, false},
      {"x\xC9", "x\xE9", false, true, false},  // É and é as Latin-1 texts
      {"\"\xC3\x89T\"", "\"\xC3\xA9t\"", false, true, false},
      {"\"A\xFF\"", "\"a\xFE\"", false, true, false},  // both fold to U+FFFD
      {"8'HfF", "8'hff", false, true, true},
      {"'HF", "'hf", false, true, true},
      {"FF", "ff", false, true, false},  // a name keeps its case under rtl
      {"//  pragma  translate_off ", "// pragma translate_off", false, false,
       true},
      {"/* a */", "// a", false, false, false},
      {"\\a\xFF"
       "b",
       "\\a", false, false, false},
      {"", "", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(
        testing::PrintToString(std::string(c.x) + " | " + std::string(c.y)));
    const std::pair<ScanOptions, bool> opts[] = {
        {{}, c.plain},
        {{.ignoreCase = true}, c.folded},
        {{.rtl = true}, c.rtl},
        {{.ignoreCase = true, .rtl = true}, c.folded || c.rtl},
    };
    for (const auto& [opt, want] : opts) {
      SCOPED_TRACE(testing::Message()
                   << "ignoreCase " << opt.ignoreCase << " rtl " << opt.rtl);
      EXPECT_EQ(sameText(c.x, c.y, opt), want);
      EXPECT_EQ(sameText(c.y, c.x, opt), want);
      EXPECT_EQ(comparedText(c.x, opt) == comparedText(c.y, opt), want);
    }
  }
}

}  // namespace
}  // namespace skein
