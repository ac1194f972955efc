#include "check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "file.h"
#include "lexer.h"
#include "records.h"
#include "verilog.h"

namespace skein {
namespace {

using namespace std::literals;

constexpr std::initializer_list<IssueKind> bracketKinds = {
    IssueKind::UnmatchedCloser, IssueKind::CrossedCloser,
    IssueKind::UnclosedBracket};
constexpr std::initializer_list<IssueKind> charKinds = {
    IssueKind::UnexpectedChar};
constexpr std::initializer_list<IssueKind> blockKinds = {
    IssueKind::StrayEnd, IssueKind::CrossedEnd, IssueKind::UnclosedBlock};
constexpr std::initializer_list<IssueKind> statementKinds = {
    IssueKind::MissingSemicolon, IssueKind::Unterminated,
    IssueKind::TwoInstances};

// The findings of one scan of `src` under `opt`, as written, in report
// order; only those of `kinds` unless that is empty.
std::vector<std::string> findings(std::string_view src,
                                  const ScanOptions& opt = {},
                                  std::initializer_list<IssueKind> kinds = {}) {
  File f;
  setText(f, std::string(src));
  Result<Scan> r = scanFile(f, opt, false, true);
  EXPECT_FALSE(r.err) << r.err->msg;
  std::vector<std::string> out;
  for (const Issue& i : r.value.issues) {
    if (kinds.size() == 0 ||
        std::find(kinds.begin(), kinds.end(), i.kind) != kinds.end()) {
      out.push_back(issueText(i, f.src, opt));
    }
  }
  return out;
}

constexpr ScanOptions keepComments{.keepComments = true};
constexpr ScanOptions ignoreCase{.ignoreCase = true};

struct Case {
  std::string_view src;
  std::vector<std::string> want;
  ScanOptions opt{};
};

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
      {"\"(\" \\a[ /*)*/ \\b} //{", {}},
      {"\"(\" \\a[ /*)*/ \\b} //{", {}, keepComments},
      // Neither a directive nor a number takes a bracket in.
      {"`x( 1[",
       {"line 1: '(' is never closed", "line 1: '[' is never closed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    EXPECT_EQ(findings(c.src, c.opt, bracketKinds), c.want);
  }
}

TEST(Check, CharsQuotedAsLiterals) {
  const Case cases[] = {
      {"\n\n\n\0"sv, {"line 4: unexpected character '\\x00'"}},
      // é outside strings reaches the checks as two Latin-1 characters.
      {"\n\n\n\n\n\nx \xC3\xA9 ;",
       {"line 7: unexpected character '\xC3\x83'",
        "line 7: unexpected character '\xC2\xA9'"}},
      {"\x07 \x08 \x0E \x1f \x7f",
       {"line 1: unexpected character '\\a'",
        "line 1: unexpected character '\\b'",
        "line 1: unexpected character '\\x0e'",
        "line 1: unexpected character '\\x1f'",
        "line 1: unexpected character '\\x7f'"}},
      {"` x", {"line 1: unexpected character '`'"}},
      // Each high byte is a Latin-1 character of its own.
      {"\x80 \x9F \xA0 \xA1 \xAD \xE9 \xFF",
       {"line 1: unexpected character '\\u0080'",
        "line 1: unexpected character '\\u009f'",
        "line 1: unexpected character '\\u00a0'",
        "line 1: unexpected character '\xC2\xA1'",
        "line 1: unexpected character '\\u00ad'",
        "line 1: unexpected character '\xC3\xA9'",
        "line 1: unexpected character '\xC3\xBF'"}},
      {"x\xE9y", {"line 1: unexpected character '\xC3\xA9'"}},
      // Only one-byte tokens are characters.
      {"ab `define \"\x01\" \\\xC3\xA9 //\x01", {}},
      {"ab /*\x01*/ //\x01", {}, keepComments},
      // Case is ignored: the checks see the lower-case character.
      {"\xC3 \xC9 \x80 A",
       {"line 1: unexpected character '\xC3\xA3'",
        "line 1: unexpected character '\xC3\xA9'",
        "line 1: unexpected character '\\u0080'"},
       ignoreCase},
      {"\xC3 \xC9",
       {"line 1: unexpected character '\xC3\x83'",
        "line 1: unexpected character '\xC3\x89'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.src)));
    EXPECT_EQ(findings(c.src, c.opt, charKinds), c.want);
  }
}

// Of the ASCII characters, exactly the visible ones except '"' and '`' have
// a use in Verilog outside strings; every other one that makes a token of
// its own must be reported. White space makes none, and a lone '"' opens a
// string that never ends.
TEST(Check, CharsAsciiAccepted) {
  for (int b = 0; b < 0x80; ++b) {
    SCOPED_TRACE(b);
    if (b == '"' || b == ' ' || (b >= '\t' && b <= '\r')) continue;
    const std::string src(1, static_cast<char>(b));
    const bool accepted = b > 0x20 && b < 0x7F && b != '`';
    EXPECT_EQ(findings(src, {}, charKinds).size(), accepted ? 0u : 1u);
  }
}

TEST(Check, Modules) {
  const Case cases[] = {
      {"module m ;\nspecify\nendspecify\nendmodule\nprimitive p ;\n"
       "endprimitive",
       {}},
      {"macromodule m ;\nendmodule", {}},
      {"MODULE m ;\nENDMODULE", {}},
      {"modulex \\module endmodule_ \"endmodule\" `endmodule", {}},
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
      // Ignoring case, upper-case keywords are keywords; messages name them
      // in lower case.
      {"MODULE m ;\nEndModule\nENDMODULE",
       {"line 3: 'endmodule' without a preceding 'module'"},
       ignoreCase},
      {"MacroModule m ;\nPRIMITIVE p ;\nSpecify",
       {"line 1: 'module' opened here is never closed (missing "
        "'endmodule')",
        "line 2: 'primitive' opened here is never closed (missing "
        "'endprimitive')",
        "line 3: 'specify' opened here is never closed (missing "
        "'endspecify')"},
       ignoreCase},
      {"MODULEX m ;", {}, ignoreCase},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    EXPECT_EQ(findings(c.src, c.opt, blockKinds), c.want);
  }
}

TEST(Check, SemicolonBeforeEndKeyword) {
  const Case cases[] = {
      {"x = 1 ;\nend\nendmodule", {}},
      {"endtable endprimitive", {}},
      // The first token has no predecessor to examine.
      {"endmodule", {}},
      {"x = 1\nendmodule", {"line 2: ';' expected before 'endmodule'"}},
      // A kept comment is a token like any other; a dropped one is nothing.
      {"x = 1 ;\n//c\nendmodule",
       {"line 3: ';' expected before 'endmodule'"},
       keepComments},
      {"x = 1 ;\n//c\nendmodule", {}},
      {"`endif\nendmodule", {"line 2: ';' expected before 'endmodule'"}},
      {"endmodule endmodule", {"line 1: ';' expected before 'endmodule'"}},
      {"( a ) endspecify\nb endprimitive",
       {"line 1: ';' expected before 'endspecify'",
        "line 2: ';' expected before 'endprimitive'"}},
      {"x = 1\nENDMODULE",
       {"line 2: ';' expected before 'endmodule'"},
       ignoreCase},
      {"x = 1\nENDMODULE", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    EXPECT_EQ(findings(c.src, c.opt, {IssueKind::MissingSemicolon}), c.want);
  }
}

TEST(Check, BlockEndKeywords) {
  const std::string_view members[] = {
      "end",        "endcase",    "endgenerate", "endtask",     "endfunction",
      "join",       "join_any",   "join_none",   "endspecify",  "endprimitive",
      "endtable",   "endconfig",  "endchecker",  "endprogram",  "endinterface",
      "endclass",   "endpackage", "endsequence", "endproperty", "endgroup",
      "endclocking"};
  const std::vector<std::string> missing = {
      "line 1: ';' expected before 'endmodule'"};
  for (std::string_view m : members) {
    SCOPED_TRACE(m);
    const std::string src = std::string(m) + " endmodule";
    EXPECT_TRUE(findings(src, {}, {IssueKind::MissingSemicolon}).empty());
    // Ignoring case, and only then, the upper-case form is the same keyword.
    std::string up(m);
    for (char& ch : up) {
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    up += " endmodule";
    EXPECT_TRUE(
        findings(up, ignoreCase, {IssueKind::MissingSemicolon}).empty());
    EXPECT_EQ(findings(up, {}, {IssueKind::MissingSemicolon}), missing);
  }
  for (std::string_view m : {"endmodule", "End", "begin", "join_", "ends"}) {
    SCOPED_TRACE(m);
    EXPECT_EQ(findings(std::string(m) + " endmodule", {},
                       {IssueKind::MissingSemicolon}),
              missing);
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
       {"line 3: statement is not terminated by ';' at end of file"},
       keepComments},
      {"module m ;\nendmodule\n//c", {}},
      {"module m ;\nENDMODULE",
       {"line 2: statement is not terminated by ';' at end of file"}},
      {"module m ;\nENDMODULE", {}, ignoreCase},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    EXPECT_EQ(findings(c.src, c.opt, {IssueKind::Unterminated}), c.want);
  }
}

std::string twoInstances(int line, std::string_view word) {
  return "line " + std::to_string(line) + ": possible missing ';' before '" +
         std::string(word) + "' (two instances in one statement)";
}

TEST(Check, TwoInstancesInOneStatement) {
  struct Cut {
    std::string src;
    std::vector<std::string> want;
    ScanOptions opt{};
  };
  const Cut cases[] = {
      {"inv u1 ( a , b )\ninv u2 ( c , d ) ;", {twoInstances(2, "inv")}},
      {"inv u1 ( a ) inv u2 ( b )\ninv u3 ( c ) ;", {twoInstances(1, "inv")}},
      {"inv u1 ( a [ 0 ] ) x y ( b ) ;", {twoInstances(1, "x")}},
      {"inv u1 ( a , b ) , u2 ( c , d ) ;", {}},
      {"module m ( a , b ) ;", {}},
      {"inv u1 ( { b c ( d ) } ) ;", {}},
      // A stray closer drives depth below zero and keeps it there.
      {"inv u1 ( a ) ) x y ( b ) ;", {}},
      {"\\inv u1 ( a ) inv u2 ( b ) ;", {}},
      {"inv \"s\" ( a ) inv u2 ( b ) ;", {}},
      {"assign x = ( a ) b c ( d ) ;", {}},
      {"inv u1 ( a ) \\x y ( b ) ;", {}},
      {"inv u1 ( a ) `x y ( b ) ;", {}},
      {"a b ( c ) d e ( f ) ;", {twoInstances(1, "d")}},
      // Each unit is looked at from its own first token.
      {"x ;\na b ( c ) d e ( f ) ;", {twoInstances(2, "d")}},
      {"a b ( c ) ;\nd e ( f ) ;", {}},
      // The look-ahead stays within the unit: here the 401-token cut falls
      // between "d" and "(", one token later than in the case before.
      {"a b ( ) " + rep(394, "x ") + "c d ( ) ;", {twoInstances(1, "c")}},
      {"a b ( ) " + rep(395, "x ") + "c d ( ) ;", {}},
      // One finding per unit.
      {"a b ( ) c d ( ) e f ( ) ;\ng h ( ) i j ( ) ;",
       {twoInstances(1, "c"), twoInstances(2, "i")}},
      // The token is named as it compares.
      {"INV U1 ( a ) INV U2 ( b ) ;", {twoInstances(1, "INV")}},
      {"INV U1 ( a ) INV U2 ( b ) ;", {twoInstances(1, "inv")}, ignoreCase},
  };
  for (const Cut& c : cases) {
    SCOPED_TRACE(c.src.substr(0, 60));
    EXPECT_EQ(findings(c.src, c.opt, {IssueKind::TwoInstances}), c.want);
  }
}

// The two-instances test looks for words: keywords, identifiers, numbers
// and "$", never strings, directives, escaped names or brackets. A word
// must stand in both places of the pattern.
TEST(Check, TwoInstancesNeedWords) {
  const std::pair<std::string_view, bool> cases[] = {
      {"a", true},     {"Z9", true},     {"_x", true},       {"$", true},
      {"8'hFF", true}, {"\"a\"", false}, {"`define", false}, {"\\esc", false},
      {"(", false},    {"\xE9", false},  {"+", false},
  };
  for (const auto& [text, word] : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    const std::string first = std::string(text) + " u1 ( a ) x y ( b ) ;";
    EXPECT_EQ(findings(first, {}, {IssueKind::TwoInstances}).size(),
              word ? 1u : 0u);
    const std::string second =
        "inv u1 ( a ) " + std::string(text) + " y ( b ) ;";
    const std::vector<std::string> want =
        word ? std::vector<std::string>{twoInstances(1, text)}
             : std::vector<std::string>{};
    EXPECT_EQ(findings(second, {}, {IssueKind::TwoInstances}), want);
  }
}

constexpr ScanOptions rtl{.rtl = true};

// Valid hand-written Verilog and SystemVerilog that the plain checks flag:
// under rtl, none of it draws a finding.
TEST(Check, RtlKnowsTheLanguage) {
  const std::string_view valid[] = {
      // Keywords are no instance names.
      "module m ;\nalways @* begin\nif ( a ) begin q = 0 ; end\n"
      "if ( b ) begin if ( a ) q = 1 ; end\nend\nendmodule",
      "module m ;\ntask t ;\nif ( a ) d = 0 ;\nelse if ( b ) d = $random ( d "
      ") ;\nendtask\nendmodule",
      "module m ;\ngenerate for ( i = 0 ; i < 4 ; i = i + 1 ) begin : g\n"
      "inv u ( . a ( a [ i ] ) ) ;\nend endgenerate\nendmodule",
      // No ';' is due after a directive line or an end keyword's label.
      "module m ;\n`ifdef F\nassert property ( a ) ;\n`endif\nendmodule",
      "module m ;\n`ASSERT ( a_ok , a |-> b )\nendmodule",
      "module m ;\n`default_nettype none\nendmodule",
      "module m ;\nfor ( genvar i = 0 ; i < 2 ; i ++ ) begin : g\n"
      "assign y [ i ] = a ;\nend : g\nendmodule : m",
      // A file may end in any end keyword, labelled or not.
      "function f ;\nf = 1 ;\nendfunction",
      "package p ;\nlocalparam W = 8 ;\nendpackage : p",
      "class c ;\nconstraint k { a < 1 ; }\nendclass",
      "module m ;\nspecify\n// none yet\nendspecify\nendmodule",
      // Each branch of a conditional starts where the conditional does.
      "module m ;\n`ifdef A\ninv u ( . a ( x ) ,\n`elsif B\ninv u ( . a ( y "
      ") ,\n`else\ninv u ( . a ( z ) ,\n`endif\n. b ( w ) ) ;\nendmodule",
      "`ifndef V\nmodule t ( input clk ) ;\n`else\nmodule t ;\n`endif\n"
      "endmodule",
      "`define CLEAR ( r ) if ( c ) begin \\\n r = '0 ; \\\nend",
      // SystemVerilog blocks, and the places their keywords open none.
      "interface bus ( input clk ) ;\nlogic v ;\nmodport m ( output v ) ;\n"
      "endinterface",
      "interface class ic ;\nendclass",
      "typedef class c ;\ntypedef interface class d ;\nmodule m ;\n"
      "virtual interface bus vif ;\nendmodule",
      "module m ( interface b ) ;\nendmodule",
      "virtual class v ;\nendclass",
      "program p ;\nendprogram\nchecker k ;\nendchecker\nconfig c ;\n"
      "design lib . top ;\nendconfig",
      // Pasting and quoting in a macro body.
      "`define R(n) logic n``_q , n``_d ;\n`define S(x) `\"x`\"\n"
      "`define Q(x) `\"x `\\`\"y`\\`\" `\"",
      // Comments are no part of a statement's shape.
      "module m ;\nassign a = b ;\n// synthesis translate_off\nendmodule\n"
      "// synthesis translate_on",
      // A macro line after a statement-level '}' stands as a line of its
      // own, as one after a ';' does.
      "class c ;\nconstraint k { a < 1 ; }\n`uvm_object_new\nendclass",
      "class c ;\nconstraint k { a < 1 ; }\n`uvm_object_utils ( c )\n"
      "`uvm_field_int ( a )\nendclass",
      // What a macro body opens or closes shows only where it is used.
      "`define B ( n ) class n ;\n`define C ( n ) class n ;\n"
      "`define E endclass",
      "`define E endclass\nclass c ;\nendclass",
      "module m ;\n`define B ( n ) class n ; \\\nint a ;\nendmodule",
      "`define B ( n ) class n ;\n`B ( x )\nendclass",
      "`define S ( v ) v = interface :: self ( ) ;\ninterface i ;\n"
      "endinterface",
      "module m ;\ninitial v = interface :: self ( ) ;\nendmodule",
      // A macro body inside a statement may paste, on each of its lines.
      "module m ;\nsub u (\n`define P(n) .n``_i(p_``n),\n`P(a)\n. b ( b ) ) ;"
      "\nendmodule",
      "module m ;\nsub u (\n`define P(n) \\\n.n``_i(p_``n),\n`P(a)\n"
      ". b ( b ) ) ;\nendmodule",
      "assign y = {\n`define B(n) p_``n, // pick\n`B(a)\n1'b0 } ;",
  };
  for (std::string_view src : valid) {
    SCOPED_TRACE(src);
    EXPECT_EQ(findings(src, rtl), std::vector<std::string>{});
    EXPECT_EQ(findings(src, ScanOptions{.keepComments = true, .rtl = true}),
              std::vector<std::string>{});
  }
}

// What catches real damage stays as strict under rtl.
TEST(Check, RtlStillCatchesDamage) {
  const Case cases[] = {
      {"module m ;\nassign a = ( b ;\nendmodule",
       {"line 2: '(' is never closed"}},
      {"module m ;\nassign a = b ) ;\nendmodule",
       {"line 2: ')' without a matching '('"}},
      {"module m ;\nendmodule\nendmodule",
       {"line 3: 'endmodule' without a preceding 'module'",
        "line 3: ';' expected before 'endmodule'"}},
      {"module m ;\nwire a ;\n",
       {"line 1: 'module' opened here is never closed (missing "
        "'endmodule')"}},
      {"module m ;\nwire a ;\nendinterface",
       {"line 3: 'endinterface' closes 'module' opened on line 1"}},
      {"interface i ;\nlogic a ;\n",
       {"line 1: 'interface' opened here is never closed (missing "
        "'endinterface')"}},
      {"package p ;\nlocalparam W = 8\nendpackage",
       {"line 3: ';' expected before 'endpackage'"}},
      {"module m ;\nwire a\nendmodule",
       {"line 3: ';' expected before 'endmodule'"}},
      {"module m ;\n`OBUF u ( . i ( x ) )\nendmodule",
       {"line 3: ';' expected before 'endmodule'"}},
      {"module m ( input a )\nsub s ( . a ( a ) ) ;\nendmodule",
       {"line 2: possible missing ';' before 'sub' (two instances in one "
        "statement)"}},
      {"module m ;\nassign a = b\n",
       {"line 1: 'module' opened here is never closed (missing "
        "'endmodule')",
        "line 2: statement is not terminated by ';' at end of file"}},
      {"module m ;\ninv u1 ( a , b ) inv u2 ( c , d ) ;\nendmodule",
       {"line 2: possible missing ';' before 'inv' (two instances in one "
        "statement)"}},
      {"module m ;\nand g1 ( y , a ) and g2 ( z , b ) ;\nendmodule",
       {"line 2: possible missing ';' before 'and' (two instances in one "
        "statement)"}},
      {"module m ;\nwire ` a ;\nendmodule",
       {"line 2: unexpected character '`'"}},
      {"module m ;\nwire \x01 a ;\nendmodule",
       {"line 2: unexpected character '\\x01'"}},
      // Branches that leave different brackets open: the file goes on from
      // the first branch, so damage there is also reported as such.
      {"module m ;\n`ifdef A\nassign a = ( b ;\n`else\nassign a = b ;\n"
       "`endif\nendmodule",
       {"line 2: branches of the conditional opened on line 2 leave "
        "different brackets or blocks open",
        "line 3: '(' is never closed",
        "line 7: ';' expected before 'endmodule'"}},
      {"`ifdef A\nmodule m ;\n`elsif B\nmodule m ;\n`else\n`endif\n"
       "endmodule",
       {"line 1: branches of the conditional opened on line 1 leave "
        "different brackets or blocks open"}},
      {"module m ;\n`ifdef A\nassign a = ( b ;\n`endif\nendmodule",
       {"line 3: '(' is never closed",
        "line 5: ';' expected before 'endmodule'"}},
      {"module m ;\n`ifdef A\nassign a = b ;\n`else\nendmodule\n`endif\n"
       "endmodule",
       {"line 7: 'endmodule' without a preceding 'module'"}},
      // A branch that closes what was open before it: one run of tokens.
      {"assign a = ( b\n`ifdef A\n) ;\n`else\n) ;\n`endif",
       {"line 5: ')' without a matching '('"}},
      // A macro line stands apart only after a statement-level '}'.
      {"class c ;\nint x\nendclass",
       {"line 3: ';' expected before 'endclass'"}},
      {"class c ;\nint x\n`uvm_object_new\nendclass",
       {"line 4: ';' expected before 'endclass'"}},
      {"class c ;\nconstraint k { a < 1 ; }\n`uvm_object_new\nint y\n"
       "endclass",
       {"line 5: ';' expected before 'endclass'"}},
      {"class c ;\nrand int a [ 2 ] = '{ 0 , 1 }\n`uvm_object_new\nendclass",
       {"line 4: ';' expected before 'endclass'"}},
      // A macro body ends with its line unless continued; its brackets and
      // what it leaves open outside itself still count.
      {"module m ;\nsub u (\n`define P(n) .n``_i(n),\n`P(a)\n. b ( ` b ) ) ;"
       "\nendmodule",
       {"line 5: unexpected character '`'"}},
      {"`define A x \\\ny\nwire ` a ;", {"line 3: unexpected character '`'"}},
      {"module m ;\nsub u (\n`define P(n) .n``_i(n ,\n`P(a)\n) ;\nendmodule",
       {"line 2: '(' is never closed"}},
      {"`define B ( n ) class n ;\nmodule m ;\n",
       {"line 2: 'module' opened here is never closed (missing "
        "'endmodule')"}},
      {"module m ;\nendmodule\n`define E endmodule\nendmodule",
       {"line 4: 'endmodule' without a preceding 'module'"}},
      {"interface i ;\nx = interface :: self ( ) ;\n",
       {"line 1: 'interface' opened here is never closed (missing "
        "'endinterface')"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    EXPECT_EQ(findings(c.src, rtl), c.want);
  }
  // Past 64 nested conditionals, branches are checked as one run again.
  const std::string branches = "`ifdef A\n( a\n`else\n( a\n`endif\n";
  EXPECT_EQ(findings(branches + ") ) ;\n", rtl),
            std::vector<std::string>{"line 6: ')' without a matching '('"});
  const std::string deep =
      rep(64, "`ifdef A\n") + branches + rep(64, "`endif\n") + ") ) ;\n";
  EXPECT_EQ(findings(deep, rtl), std::vector<std::string>{});
}

// Content cuts change the units the comparison sees, never the findings.
TEST(Check, ContentCutsChangeNoFinding) {
  std::string list = "x = ";
  for (int k = 0; k < 230; ++k) {
    list += (k ? ",\na" : "a") + std::to_string(k);
  }
  std::string ports;
  for (int k = 0; k < 40; ++k) {
    ports += ", . p" + std::to_string(k) + " ( n" + std::to_string(k) + " )";
  }
  const std::string inputs[] = {
      list,
      "module m ;\ninv u1 ( . a ( b ) " + ports + " ) inv u2 ( c , d ) ;\n" +
          "endmodule",
      "wire " + rep(300, "n , ") + "( q ;\nendmodule",
  };
  for (const std::string& src : inputs) {
    SCOPED_TRACE(src.substr(0, 40));
    const std::vector<std::string> plain = findings(src);
    EXPECT_FALSE(plain.empty());
    EXPECT_EQ(findings(src, {.contentCuts = true}), plain);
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
      {"MODULE m ;\nENDMODULE", {}, ignoreCase},
      {"module m ;\nendmodule", {}},
      // Grouped by check, not sorted by line.
      {"x = 1\nendmodule\n\x01 ;\n) ;",
       {"line 4: ')' without a matching '('",
        "line 3: unexpected character '\\x01'",
        "line 2: 'endmodule' without a preceding 'module'",
        "line 2: ';' expected before 'endmodule'"}},
      {"a b ( ) c d ( )\n(",
       {"line 2: '(' is never closed",
        "line 1: statement is not terminated by ';' at end of file",
        twoInstances(1, "c")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    EXPECT_EQ(findings(c.src, c.opt), c.want);
  }
}

// The scan runs the checks only when asked, and asking for units or not
// changes neither the units nor the findings.
TEST(Check, OnlyWhenAsked) {
  const std::string_view cases[] = {
      "module m ; wire ( a ; endmodule\n",
      "module m ;\nendmodule\n",
      "",
  };
  for (std::string_view src : cases) {
    SCOPED_TRACE(src);
    File f;
    setText(f, std::string(src));
    Result<Scan> both = scanFile(f, {}, true, true);
    Result<Scan> units = scanFile(f, {}, true, false);
    Result<Scan> checks = scanFile(f, {}, false, true);
    ASSERT_FALSE(both.err || units.err || checks.err);
    EXPECT_TRUE(units.value.issues.empty());
    EXPECT_TRUE(checks.value.units.empty());
    ASSERT_EQ(both.value.units.size(), units.value.units.size());
    for (size_t k = 0; k < both.value.units.size(); ++k) {
      EXPECT_EQ(both.value.units[k].key, units.value.units[k].key);
      EXPECT_EQ(both.value.units[k].off, units.value.units[k].off);
    }
    ASSERT_EQ(both.value.issues.size(), checks.value.issues.size());
    for (size_t k = 0; k < both.value.issues.size(); ++k) {
      EXPECT_EQ(issueText(both.value.issues[k], f.src, {}),
                issueText(checks.value.issues[k], f.src, {}));
    }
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
  // The last statement starts after the last 401-token cut.
  const int64_t lastStart = (n - 1) / unitTokenLimit * unitTokenLimit + 1;
  for (const Deep& c : cases) {
    SCOPED_TRACE(c.tok);
    std::string src;
    for (int64_t i = 0; i < n; ++i) (src += c.tok) += '\n';
    File f;
    setText(f, std::move(src));
    Result<Scan> r = scanFile(f, {}, false, true);
    ASSERT_FALSE(r.err);
    const std::vector<Issue>& got = r.value.issues;
    // One finding per token, of which the scan keeps the first keptIssues
    // and marks their group cut short; then the unterminated last statement.
    ASSERT_EQ(std::ssize(got), keptIssues + 1);
    const CheckGroup group = checkGroup(got[0].kind);
    for (CheckGroup g : allCheckGroups) {
      EXPECT_EQ(r.value.truncated[groupIndex(g)], g == group) << groupIndex(g);
    }
    EXPECT_EQ(issueText(got[0], f.src, {}), c.first);
    EXPECT_EQ(issueText(got[keptIssues], f.src, {}),
              "line " + std::to_string(lastStart) +
                  ": statement is not terminated by ';' at end of file");
    // Checking again gives the whole group, in order, as it is found.
    int64_t count = 0;
    std::string first;
    std::string last;
    streamIssues(f, {}, group, [&](const Issue& i) {
      if (count++ == 0) first = issueText(i, f.src, {});
      last = issueText(i, f.src, {});
    });
    EXPECT_EQ(count, n);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
  }
}

}  // namespace
}  // namespace skein
