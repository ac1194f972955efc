#include "check.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "file.h"
#include "lexer.h"

namespace skein {
namespace {

using namespace std::string_view_literals;

// Cuts `src` at spaces and line feeds into tokens viewing f.Src and groups
// them into units as the driver would. Texts are taken as written, so a test
// spells out what the lexer would have produced (re-encoded high bytes,
// lower-cased keywords, "//c" for a kept comment).
void load(File& f, std::string_view src) {
  f.Src = src;
  const std::string_view s = f.Src;
  int64_t line = 1;
  int64_t i = 0;
  while (i < std::ssize(s)) {
    if (s[i] == ' ' || s[i] == '\n') {
      line += s[i] == '\n';
      ++i;
      continue;
    }
    int64_t j = i;
    while (j < std::ssize(s) && s[j] != ' ' && s[j] != '\n') ++j;
    f.Tokens.push_back({s.substr(i, j - i), line, i, j});
    i = j;
  }
  f.Units = splitUnits(f.Tokens);
}

// Replaces the units by ones ending before each of the token indices `ends`,
// for cases where the unit boundary itself is under test.
void cutUnits(File& f, const std::vector<int64_t>& ends) {
  f.Units.clear();
  int64_t start = 0;
  for (int64_t end : ends) {
    f.Units.push_back({.StartLine = f.Tokens[start].line,
                       .EndLine = f.Tokens[end - 1].line,
                       .Tokens = end - start,
                       .TokStart = start,
                       .TokEnd = end});
    start = end;
  }
}

std::vector<std::string> lines(const std::vector<issue>& is) {
  std::vector<std::string> out;
  for (const issue& i : is) out.push_back(toString(i));
  return out;
}

struct Case {
  std::string_view src;
  std::vector<std::string> want;
};

TEST(Check, IsWord) {
  const std::pair<std::string_view, bool> cases[] = {
      {"", false},      {"a", true},         {"Z9", true},
      {"_x", true},     {"$", true},         {"8'hFF", true},
      {"\"a\"", false}, {"`define", false},  {"\\esc", false},
      {"(", false},     {"\xC3\xA9", false},
  };
  for (const auto& [text, want] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(isWord(text), want);
  }
}

TEST(Check, Brackets) {
  const Case cases[] = {
      {"( [ { } ] )", {}},
      // The mismatched opener is used up, so it is not also never closed.
      {"( ]", {"line 1: ']' closes '(' opened on line 1"}},
      {")", {"line 1: ')' without a matching '('"}},
      {"( )\n) }",
       {"line 2: ')' without a matching '('",
        "line 2: '}' without a matching '{'"}},
      {"x\n(\nx\nx\n[",
       {"line 2: '(' is never closed", "line 5: '[' is never closed"}},
      {"[\n(\n]\n)",
       {"line 3: ']' closes '(' opened on line 2",
        "line 4: ')' closes '[' opened on line 1"}},
      // Brackets inside longer tokens belong to those tokens.
      {"\"(\" \\a[ //{ /*)*/ `x(", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    File f;
    load(f, c.src);
    EXPECT_EQ(lines(checkBrackets(f)), c.want);
  }
}

TEST(Check, CharsQuotedAsLiterals) {
  const Case cases[] = {
      {"\n\n\n\0"sv, {"line 4: unexpected character '\\x00'"}},
      // é outside strings reaches the checks as two Latin-1 characters.
      {"\n\n\n\n\n\nx \xC3\x83 \xC2\xA9 ;",
       {"line 7: unexpected character '\xC3\x83'",
        "line 7: unexpected character '\xC2\xA9'"}},
      {"\x07 \x08 \t \x1f \x7f",
       {"line 1: unexpected character '\\a'",
        "line 1: unexpected character '\\b'",
        "line 1: unexpected character '\\x09'",
        "line 1: unexpected character '\\x1f'",
        "line 1: unexpected character '\\x7f'"}},
      {"` \"",
       {"line 1: unexpected character '`'",
        "line 1: unexpected character '\"'"}},
      {"\xC2\x80 \xC2\x9F \xC2\xA0 \xC2\xA1 \xC2\xAD \xC3\xA9 \xC3\xBF",
       {"line 1: unexpected character '\\u0080'",
        "line 1: unexpected character '\\u009f'",
        "line 1: unexpected character '\\u00a0'",
        "line 1: unexpected character '\xC2\xA1'",
        "line 1: unexpected character '\\u00ad'",
        "line 1: unexpected character '\xC3\xA9'",
        "line 1: unexpected character '\xC3\xBF'"}},
      // Beyond Latin-1: letters, marks and symbols are shown, format
      // characters escaped. U+013B ends in the byte of ';'.
      {"\xC4\xBB \xCC\x81 \xE2\x82\xAC \xE2\x80\x8B \xF0\x9F\x98\x80 "
       "\xF3\xA0\x80\x81",
       {"line 1: unexpected character '\xC4\xBB'",
        "line 1: unexpected character '\xCC\x81'",
        "line 1: unexpected character '\xE2\x82\xAC'",
        "line 1: unexpected character '\\u200b'",
        "line 1: unexpected character '\xF0\x9F\x98\x80'",
        "line 1: unexpected character '\\U000e0001'"}},
      // Not exactly one character: several, truncated, invalid, surrogate.
      {"ab \xC3\xA9\xC3\xA9 \xC3 \xFF \xED\xA0\x80 `define \"x\" //\x01", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    File f;
    load(f, c.src);
    EXPECT_EQ(lines(checkChars(f)), c.want);
  }
}

// Of the ASCII characters, exactly the visible ones except '"' and '`' have
// a use in Verilog outside strings; everything else must be reported.
TEST(Check, CharsAsciiAccepted) {
  for (int b = 0; b < 0x80; ++b) {
    SCOPED_TRACE(b);
    File f;
    f.Src = std::string(1, static_cast<char>(b));
    f.Tokens.push_back({f.Src, 1, 0, 1});
    const bool accepted = b > 0x20 && b < 0x7F && b != '"' && b != '`';
    EXPECT_EQ(checkChars(f).size(), accepted ? 0u : 1u);
  }
}

TEST(Check, Modules) {
  const Case cases[] = {
      {"module m ;\nspecify\nendspecify\nendmodule\nprimitive p ;\n"
       "endprimitive",
       {}},
      {"macromodule m ;\nendmodule", {}},
      {"MODULE m ;\nENDMODULE", {}},
      {"modulex \\module endmodule_ \"endmodule\"", {}},
      {"module a ;\nendmodule\nendmodule",
       {"line 3: 'endmodule' without a preceding 'module'"}},
      {"endprimitive endspecify",
       {"line 1: 'endprimitive' without a preceding 'primitive'",
        "line 1: 'endspecify' without a preceding 'specify'"}},
      {"module a ;\nprimitive p ;\nendmodule",
       {"line 3: 'endmodule' closes 'primitive' opened on line 2",
        "line 1: 'module' opened here is never closed (missing "
        "'endmodule')"}},
      // The mismatched frame is popped, so the module no longer counts.
      {"module m ;\nendspecify\nendmodule",
       {"line 2: 'endspecify' closes 'module' opened on line 1",
        "line 3: 'endmodule' without a preceding 'module'"}},
      {"macromodule m ;\nprimitive p ;\nspecify",
       {"line 1: 'module' opened here is never closed (missing "
        "'endmodule')",
        "line 2: 'primitive' opened here is never closed (missing "
        "'endprimitive')",
        "line 3: 'specify' opened here is never closed (missing "
        "'endspecify')"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    File f;
    load(f, c.src);
    EXPECT_EQ(lines(checkModules(f)), c.want);
  }
}

TEST(Check, SemicolonBeforeEndKeyword) {
  const Case cases[] = {
      {"x = 1 ;\nend\nendmodule", {}},
      {"endtable endprimitive", {}},
      // The first token has no predecessor to examine.
      {"endmodule", {}},
      {"x = 1\nendmodule", {"line 2: ';' expected before 'endmodule'"}},
      {"x = 1 ;\n//c\nendmodule", {"line 3: ';' expected before 'endmodule'"}},
      {"`endif\nendmodule", {"line 2: ';' expected before 'endmodule'"}},
      {"endmodule endmodule", {"line 1: ';' expected before 'endmodule'"}},
      {"( a ) endspecify\nb endprimitive",
       {"line 1: ';' expected before 'endspecify'",
        "line 2: ';' expected before 'endprimitive'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    File f;
    load(f, c.src);
    EXPECT_EQ(lines(checkStatements(f)), c.want);
  }
}

TEST(Check, BlockEndKeywords) {
  const std::string_view members[] = {
      "end",        "endcase",    "endgenerate", "endtask",     "endfunction",
      "join",       "join_any",   "join_none",   "endspecify",  "endprimitive",
      "endtable",   "endconfig",  "endchecker",  "endprogram",  "endinterface",
      "endclass",   "endpackage", "endsequence", "endproperty", "endgroup",
      "endclocking"};
  for (std::string_view m : members) {
    SCOPED_TRACE(m);
    File f;
    load(f, std::string(m) + " endmodule");
    EXPECT_TRUE(checkStatements(f).empty());
  }
  for (std::string_view m : {"endmodule", "End", "begin", "join_", "ends"}) {
    SCOPED_TRACE(m);
    File f;
    load(f, std::string(m) + " endmodule");
    EXPECT_EQ(
        lines(checkStatements(f)),
        std::vector<std::string>{"line 1: ';' expected before 'endmodule'"});
  }
}

TEST(Check, UnterminatedLastStatement) {
  const Case cases[] = {
      {"", {}},
      {"module m ;\nendmodule\n`endif", {}},
      {"`timescale 1ns", {}},
      {"specify\n( a => b ) = 1 ;\nendspecify", {}},
      {"primitive p ;\nendtable endprimitive", {}},
      // Reported where the statement starts, not where the file ends.
      {"module m ;\nassign x =\n y",
       {"line 2: statement is not terminated by ';' at end of file"}},
      {"`ifdef A\nx",
       {"line 2: statement is not terminated by ';' at end of "
        "file"}},
      {"module m ;\nendmodule\n//c",
       {"line 3: statement is not terminated by ';' at end of file"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    File f;
    load(f, c.src);
    EXPECT_EQ(lines(checkStatements(f)), c.want);
  }
}

TEST(Check, TwoInstancesInOneStatement) {
  struct Cut {
    std::string_view src;
    std::vector<int64_t> ends;  // empty: units as split
    std::vector<std::string> want;
  };
  const std::string twoInv =
      "possible missing ';' before 'inv' (two instances in one statement)";
  const Cut cases[] = {
      {"inv u1 ( a , b )\ninv u2 ( c , d ) ;", {}, {"line 2: " + twoInv}},
      {"inv u1 ( a ) inv u2 ( b )\ninv u3 ( c ) ;", {}, {"line 1: " + twoInv}},
      {"inv u1 ( a [ 0 ] ) x y ( b ) ;",
       {},
       {"line 1: possible missing ';' before 'x' (two instances in one "
        "statement)"}},
      {"inv u1 ( a , b ) , u2 ( c , d ) ;", {}, {}},
      {"module m ( a , b ) ;", {}, {}},
      {"inv u1 ( { b c ( d ) } ) ;", {}, {}},
      // A stray closer drives depth below zero and keeps it there.
      {"inv u1 ( a ) ) x y ( b ) ;", {}, {}},
      {"\\inv u1 ( a ) inv u2 ( b ) ;", {}, {}},
      {"inv \"s\" ( a ) inv u2 ( b ) ;", {}, {}},
      {"assign x = ( a ) b c ( d ) ;", {}, {}},
      {"inv u1 ( a ) \\x y ( b ) ;", {}, {}},
      // The look-ahead stays within the unit.
      {"a b ( c ) d e ( f ) ;",
       {},
       {"line 1: possible missing ';' before 'd' (two instances in one "
        "statement)"}},
      {"a b ( c ) d e ( f ) ;", {5, 11}, {}},
      {"a b ( ) c d ( ) ;", {6, 9}, {}},
  };
  for (const Cut& c : cases) {
    SCOPED_TRACE(c.src);
    File f;
    load(f, c.src);
    if (!c.ends.empty()) cutUnits(f, c.ends);
    EXPECT_EQ(lines(checkStatements(f)), c.want);
  }
}

TEST(Check, StructureInCheckOrder) {
  const Case cases[] = {
      {"module m ;\nwire [ 3 : 0 ] w ;\nendmodule", {}},
      {"module a ;\nendmodule\nendmodule",
       {"line 3: 'endmodule' without a preceding 'module'",
        "line 3: ';' expected before 'endmodule'"}},
      {"( ]",
       {"line 1: ']' closes '(' opened on line 1",
        "line 1: statement is not terminated by ';' at end of file"}},
      // Upper-case keywords are keywords only once lower-cased.
      {"MODULE m ;\nENDMODULE",
       {"line 2: statement is not terminated by ';' at end of file"}},
      {"module m ;\nendmodule", {}},
      // Grouped by check, not sorted by line.
      {"x = 1\nendmodule\n\x01 ;\n) ;",
       {"line 4: ')' without a matching '('",
        "line 3: unexpected character '\\x01'",
        "line 2: 'endmodule' without a preceding 'module'",
        "line 2: ';' expected before 'endmodule'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    File f;
    load(f, c.src);
    EXPECT_EQ(lines(checkStructure(f)), c.want);
  }
}

// Depth is bounded only by the input, so every stack must be explicit and
// every finding kept.
TEST(Check, MillionDeep) {
  constexpr int64_t n = 1'000'000;
  struct Deep {
    std::string_view tok;
    std::string first;
    std::string last;
  };
  const Deep cases[] = {
      {"(", "line 1: '(' is never closed", "line 1000000: '(' is never closed"},
      {")", "line 1: ')' without a matching '('",
       "line 1000000: ')' without a matching '('"},
      {"module",
       "line 1: 'module' opened here is never closed (missing 'endmodule')",
       "line 1000000: 'module' opened here is never closed (missing "
       "'endmodule')"},
  };
  for (const Deep& c : cases) {
    SCOPED_TRACE(c.tok);
    std::string src;
    for (int64_t i = 0; i < n; ++i) (src += c.tok) += '\n';
    File f;
    load(f, src);
    std::vector<issue> got = checkStructure(f);
    // One finding per token, then the unterminated last statement.
    ASSERT_EQ(std::ssize(got), n + 1);
    EXPECT_EQ(toString(got[0]), c.first);
    EXPECT_EQ(toString(got[n - 1]), c.last);
    EXPECT_EQ(got[n].Msg, "statement is not terminated by ';' at end of file");
  }
}

}  // namespace
}  // namespace skein
