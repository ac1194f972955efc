#include "verilog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file.h"
#include "format.h"
#include "hunks.h"
#include "lexer.h"
#include "properties.h"
#include "records.h"

namespace skein {
namespace {

using lines = std::vector<std::string>;

// "first,count", then "line:key" for each listed line.
std::vector<std::string> show(const LineKeys& k) {
  // The range comes first even when no line has a key, so one vector comparison covers both the
  // range and the keys.
  std::vector<std::string> out = {std::to_string(k.first) + "," +
                                  std::to_string(k.count)};
  for (const KeyedLine& l : k.lines) {
    out.push_back(std::to_string(l.line) + ":" + l.key);
  }
  return out;
}

// A line's key is its tokens' texts joined by 0x1F. A 0x1F or 0x1E inside a text gets a 0x1E in
// front, or one escaped name holding 0x1F would read as two tokens. A line without tokens is not
// listed but still counts in the range: "a b", an empty line and "c ;" give a count of 3 and two
// keys.
TEST(Verilog, UnitLineKeys) {
  const std::string nine(9, '\n');
  struct Case {
    std::string name;
    std::string src;
    ScanOptions opt;
    int64_t unit;
    std::vector<std::string> want;
    // Changes the units after the scan, to feed in ranges and offsets that the source itself would
    // not give. Null leaves them as scanned.
    UnitEdit edit = nullptr;
  };
  // The literals are split after \x1F where the next character is a hex digit, because a hex
  // escape takes in every such digit that follows: \x1F and then b would be read as the single
  // escape 1FB.
  const Case cases[] = {
      {"empty middle line",
       nine + "a b\n\nc ;\nz ;\n",
       {},
       0,
       {"10,3",
        "10:a\x1F"
        "b",
        "12:c\x1F;"}},  // joined by 0x1F
      {"the next unit's tokens on a shared line are not its own",
       "a ;  b\nc ;\n",
       {},
       0,
       {"1,1", "1:a\x1F;"}},
      {"a unit starting on a shared line",
       "a ;  b\nc ;\n",
       {},
       1,
       {"1,2", "1:b", "2:c\x1F;"}},
      {"comments dropped",
       "a /* x */\n// y\nb ;\n",
       {},
       0,
       {"1,3", "1:a", "3:b\x1F;"}},
      {"comments kept",
       "a /* x */\n// y  \nb ;\n",
       {.keepComments = true},
       0,
       {"1,3", "1:a\x1F/* x */", "2:// y", "3:b\x1F;"}},
      // Otherwise a changed comment would leave its first lines looking
      // unchanged, and a listing of the pair would cut the comment apart.
      {"a block comment counts on every line it spans",
       "a /* x\ny */ b ;\n",
       {.keepComments = true},
       0,
       {"1,2", "1:a\x1F/* x\ny */",
        "2:/* x\ny */\x1F"
        "b\x1F;"}},
      {"separator bytes inside a text are marked",
       "x = \\a\x1F\\b \\c\x1E ;\n",
       {},
       0,
       {"1,1", "1:x\x1F=\x1F\\a\x1E\x1F\\b\x1F\\c\x1E\x1E\x1F;"}},
      {"case folded where it is ignored",
       "A Bc ;\n",
       {.ignoreCase = true},
       0,
       {"1,1",
        "1:a\x1F"
        "bc\x1F;"}},
      {"case kept otherwise",
       "A Bc ;\n",
       {},
       0,
       {"1,1",
        "1:A\x1F"
        "Bc\x1F;"}},
      {"starts after CR LF lines",
       "x ;\r\n\r\ny\r\nz ;\r\n",
       {},
       1,
       {"3,2", "3:y", "4:z\x1F;"}},
      {"tokens outside the lines take no part",
       nine + "a b\n\nc ;\nz ;\n",
       {},
       0,
       {"11,2", "12:c\x1F;"},
       [](std::vector<Unit>& u) { u[0].startLine = 11; }},
      {"end line below start",
       nine + "a b\n\nc ;\nz ;\n",
       {},
       0,
       {"12,1", "12:c\x1F;"},
       [](std::vector<Unit>& u) {
         u[0].startLine = 12;
         u[0].endLine = 3;
         u[0].off = 9 + 5;  // the "c"
       }},
      {"the last unit given runs to the end of the input",
       "a ;\nb ;\nc\n",
       {},
       0,
       {"1,2", "1:a\x1F;", "2:b\x1F;"},
       [](std::vector<Unit>& u) {
         u.resize(1);
         u[0].endLine = 2;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<File> f = fileOf(c.src);
    std::vector<Unit> units = unitsOf(*f, c.opt);
    if (c.edit != nullptr) {
      c.edit(units);
    }
    // Checked after the edit, since an edit may shorten the vector.
    ASSERT_LT(c.unit, std::ssize(units));
    // All the units are passed, not just the one asked about, because the next unit's offset tells
    // where this one's tokens stop.
    EXPECT_EQ(show(unitLineKeys(*f, units, c.unit, c.opt)), c.want);
  }
}

// Equal keys do not make equal units: sameUnit reads the texts. A name
// escaped with a 0xFF byte in it hashes as two names with 0xFF between, so
// those two units share a key without any search for a collision.
TEST(Verilog, SameUnitComparesTexts) {
  struct Case {
    std::string name;
    std::string a, b;
    ScanOptions opt;
    bool sameKeys;  // the key sequences agree
    bool same;      // every pair of units compares equal
  };
  // The two flags are set apart because they can disagree in one direction: equal texts need equal
  // keys, but equal keys may hide different texts, as in the 0xFF cases.
  const Case cases[] = {
      {"same bytes",
       "assign y = a ;\nwire w ;\n",
       "assign y = a ;\nwire w ;\n",
       {},
       true,
       true},
      {"laid out anew",
       "assign x = a & b ;",
       "assign\n  x=a&b; // why",
       {},
       true,
       true},
      {"trailing comment only on one side",
       "a ; // x\nb ;\n",
       "a ;\nb ;\n",
       {},
       true,
       true},
      {"0xFF inside an escaped name",
       "assign y = \\a\xFF"
       "b ;",
       "assign y = \\a b ;",
       {},
       true,
       false},
      {"0xFF inside a kept comment",
       "x ; // a\xFF"
       "b\n",
       "x ; // a\nb\n",
       {.keepComments = true},
       true,
       false},
      {"other name", "assign y = a ;", "assign y = b ;", {}, false, false},
      {"case folded",
       "MODULE M ;",
       "module m ;",
       {.ignoreCase = true},
       true,
       true},
      {"case kept", "MODULE M ;", "module m ;", {}, false, false},
      {"pragma words under rtl",
       "a ; //  synthesis   translate_off \n",
       "a ; // synthesis translate_off\n",
       {.rtl = true},
       true,
       true},
      {"literal case under rtl",
       "x = 8'HFF ;",
       "x = 8'hff ;",
       {.rtl = true},
       true,
       true},
      {"comments kept",
       "a ; // x\n",
       "a ; // y\n",
       {.keepComments = true},
       false,
       false},
      {"no tokens", "\n\n", "  \n", {}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<File> fa = fileOf(c.a);
    std::unique_ptr<File> fb = fileOf(c.b);
    const std::vector<Unit> ua = unitsOf(*fa, c.opt);
    const std::vector<Unit> ub = unitsOf(*fb, c.opt);
    // The units are paired by index below, so both sides need the same number of them.
    ASSERT_EQ(ua.size(), ub.size());
    // Both start true, so two inputs without units count as agreeing in keys and in texts.
    bool sameKeys = true;
    bool same = true;
    for (int64_t k = 0; k < std::ssize(ua); ++k) {
      sameKeys = sameKeys && ua[k].key == ub[k].key;
      same = same && sameUnit(*fa, ua, k, *fb, ub, k, c.opt);
      // Swapping the sides must not change the answer. This also runs for the pairs after a first
      // difference, where the line above no longer calls sameUnit.
      EXPECT_EQ(sameUnit(*fb, ub, k, *fa, ua, k, c.opt),
                sameUnit(*fa, ua, k, *fb, ub, k, c.opt));
      EXPECT_TRUE(sameUnit(*fa, ua, k, *fa, ua, k, c.opt));
    }
    EXPECT_EQ(sameKeys, c.sameKeys);
    EXPECT_EQ(same, c.same);
  }
}

// The compared texts of each unit: its tokens from its first byte up to
// the next unit's, cut as `opt` says.
std::vector<std::vector<std::string>> unitTexts(const File& f,
                                                const std::vector<Unit>& units,
                                                const ScanOptions& opt) {
  // One list per unit from the start, so a unit that gets no token keeps an empty list and the
  // indexes still match those of `units`.
  std::vector<std::vector<std::string>> out(units.size());
  // `opt` must be what the units were scanned with, as it sets up the lexer and also shapes the
  // compared text.
  Lexer lx = lexerFor(f.src, opt);
  Token t;
  size_t k = 0;
  // Tokens come in source order, so k only moves forward, and it may step over several units at
  // once. For "a ;\nb ;" with units at bytes 0 and 4, the tokens at 0 and 2 go to the first and
  // those at 4 and 6 to the second. The last unit takes all that is left.
  while (nextToken(lx, t)) {
    while (k + 1 < units.size() && t.off >= units[k + 1].off) ++k;
    out[k].push_back(comparedText(t.text, opt));
  }
  return out;
}

// sameUnit agrees with comparing the units' compared texts on every pair
// whose keys agree and on every pair at the same index, across inputs whose
// units end with every kind of token. The pairs of one input with another
// tail give units of the same bytes followed by different ones.
TEST(Verilog, SameUnitMatchesTexts) {
  const std::vector<std::string> inputs = variedInputs();
  // Neighbouring tails are paired, so the eight give seven pairs for each input. Some can run into
  // the input's last token instead of adding one: a "/" or "*" after a slash opens a comment.
  const std::string_view tails[] = {"a", ";", "(", "/", "*", " ", "'h1", "\n"};
  const ScanOptions opts[] = {
      {}, {.keepComments = true}, {.ignoreCase = true}, {.rtl = true}};
  // Counts of the pairs checked and of those found equal, for the checks at the end.
  int64_t compared = 0;
  int64_t found = 0;
  for (size_t n = 0; n < inputs.size(); ++n) {
    // The input against itself, then against the next one, the last wrapping round to the first.
    std::vector<std::pair<std::string, std::string>> pairs = {
        {inputs[n], inputs[n]},
        {inputs[n], inputs[(n + 1) % inputs.size()]},
    };
    for (size_t k = 0; k + 1 < std::size(tails); ++k) {
      pairs.push_back({inputs[n] + std::string(tails[k]),
                       inputs[n] + std::string(tails[k + 1])});
    }
    for (const auto& [x, y] : pairs) {
      std::unique_ptr<File> fa = fileOf(x);
      std::unique_ptr<File> fb = fileOf(y);
      for (const ScanOptions& opt : opts) {
        Result<Scan> sa = scanFile(*fa, opt, true, false);
        Result<Scan> sb = scanFile(*fb, opt, true, false);
        // An input that does not scan under these options is passed over silently; the counts at
        // the end show that enough pairs were left.
        if (sa.err || sb.err) continue;
        const std::vector<Unit>& ua = sa.value.units;
        const std::vector<Unit>& ub = sb.value.units;
        const auto ta = unitTexts(*fa, ua, opt);
        const auto tb = unitTexts(*fb, ub, opt);
        for (int64_t i = 0; i < std::ssize(ua); ++i) {
          for (int64_t j = 0; j < std::ssize(ub); ++j) {
            if (i != j && ua[i].key != ub[j].key) continue;
            SCOPED_TRACE(testing::Message()
                         << testing::PrintToString(x) << " unit " << i << " | "
                         << testing::PrintToString(y) << " unit " << j);
            // The expected answer comes from the token texts alone, with no use of the keys.
            const bool want = ta[i] == tb[j];
            ASSERT_EQ(sameUnit(*fa, ua, i, *fb, ub, j, opt), want);
            ++compared;
            found += want ? 1 : 0;
          }
        }
        // A stretch settled by its bytes holds only equal pairs; the whole
        // of an input against itself is settled so.
        for (int64_t i = 0; i < std::ssize(ua); ++i) {
          // This n is the length of a stretch and hides the input index of the outer loop. It is
          // bounded by the shorter side, so both text lists can be indexed: with 3 units against
          // 2, i = 1 tries only n = 1 and i = 2 tries nothing.
          for (int64_t n = 1; i + n <= std::min(std::ssize(ua), std::ssize(ub));
               ++n) {
            // Only a true answer is a claim. False means that the bytes did not settle the
            // stretch, and its units may still be equal.
            if (!sameUnitBytes(*fa, ua, i, *fb, ub, i, n)) continue;
            for (int64_t k = i; k < i + n; ++k) ASSERT_EQ(ta[k], tb[k]);
          }
        }
        if (x == y && !ua.empty()) {
          EXPECT_TRUE(sameUnitBytes(*fa, ua, 0, *fb, ub, 0, std::ssize(ua)));
        }
      }
    }
  }
  // Without these the test could pass having compared next to nothing. The last one makes sure
  // that unequal pairs turned up as well.
  EXPECT_GT(compared, 1000);
  EXPECT_GT(found, 100);
  EXPECT_LT(found, compared);
}

std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A scan cut into pieces gives the scan of the whole, wherever the pieces
// start (mid-token, in a comment or string, between modules, in a
// statement) and on one thread or two: what a piece assumed is checked
// against the scan before it, and a piece that does not fit is scanned
// again. Where pieces start between statements, they are taken as they
// are, which the cases below reach too (a block closed across pieces by
// the wrong end keyword, a module left open, findings over the kept
// bound).
TEST(Verilog, PiecesJoinIntoOneScan) {
  std::vector<std::string> inputs = variedInputs();
  for (const auto& e : std::filesystem::directory_iterator(SKEIN_DATA)) {
    if (e.path().extension() == ".v") inputs.push_back(readAll(e.path()));
  }
  inputs.push_back("module m (a);\n  input a;\n  wire b;\nendprimitive\n");
  inputs.push_back("module m;\n  wire a;\n  wire b;\n");
  inputs.push_back(
      "module m;\n  a b (c);\n  /* open\n  wire x;\n  */ d e;\n"
      "  wire s = \"x;\n  y\";\nendmodule\nwire q;\nmodule n;\n"
      "  f g (h) i j (k);\n  ) ;\nendmodule\n");
  // A statement cut at the token bound leaves its last token, and the
  // checks' brackets, as no ';' would.
  std::string bound = "module m;\n(\n";
  for (int k = 0; k < 400; ++k) bound += "a\n";
  inputs.push_back(bound + "endmodule\n");
  inputs.push_back(bound + "b ;\nc ;\n) ;\nendmodule\n");
  inputs.push_back("module m;\n" + bound.substr(12) + "a\nendmodule\n");
  // Statements outside any module, and modules in modules.
  inputs.push_back("module a;\nendmodule\nwire x;\nwire y;\nendmodule\n");
  inputs.push_back(
      "module a;\nmodule b;\nwire x;\nendmodule\nwire y;\n"
      "endmodule\nendmodule\n");
  inputs.push_back("primitive p;\nwire a;\nwire b;\nendprimitive\n");
  std::string many = "module m;\n";
  for (int k = 0; k < 70000; ++k) many += ") ;\n";
  inputs.push_back(many + "endmodule\n");
  const ScanOptions opts[] = {{},
                              {.keepComments = true},
                              {.ignoreCase = true},
                              {.contentCuts = true},
                              {.rtl = true}};
  int64_t taken = 0;
  for (const std::string& in : inputs) {
    std::unique_ptr<File> f = fileOf(in);
    // Line starts (every one in all but the longest inputs), and for short
    // inputs every byte.
    std::vector<int64_t> lines;
    const int64_t every = std::max<int64_t>(1, lineCount(*f) / 400);
    for (int64_t n = 2; n <= lineCount(*f); n += every) {
      if (lineStart(*f, n) < std::ssize(in)) {
        lines.push_back(lineStart(*f, n));
      }
    }
    std::vector<std::vector<int64_t>> cuts = {lines};
    if (in.size() < 1000) {
      std::vector<int64_t> bytes;
      for (int64_t k = 1; k < std::ssize(in); ++k) bytes.push_back(k);
      cuts.push_back(bytes);
    }
    for (const ScanOptions& opt : opts) {
      for (const auto& [units, checks] :
           {std::pair{true, true}, {true, false}, {false, true}}) {
        const Result<Scan> whole = scanFile(*f, opt, units, checks);
        for (const std::vector<int64_t>& starts : cuts) {
          for (int threads : {1, 2}) {
            SCOPED_TRACE(testing::Message()
                         << testing::PrintToString(in.substr(0, 60))
                         << " units " << units << " checks " << checks
                         << " rtl " << opt.rtl << " cuts " << opt.contentCuts
                         << " pieces " << starts.size() << " threads "
                         << threads);
            const FileScan got =
                scanInPieces(*f, opt, units, checks, starts, threads);
            ASSERT_FALSE(got.outOfMemory);
            ASSERT_EQ(fuzz::scanDifference(got.scan, whole), "");
            taken += got.piecesTaken;
          }
        }
      }
    }
  }
  EXPECT_GT(taken, 1000);
}

// In a netlist, pieces that start after a line ending in ';' are all
// taken as scanned: the scan in pieces costs no second scan.
TEST(Verilog, NetlistPiecesAreTaken) {
  std::string src = "module top (a, y);\n  input a;\n  output y;\n";
  for (int k = 0; k < 2000; ++k) {
    src += "  INV_X1 u" + std::to_string(k) + " (.A(n" + std::to_string(k) +
           "), .ZN(n" + std::to_string(k + 1) + "));\n";
  }
  src += "endmodule\n";
  std::unique_ptr<File> f = fileOf(src);
  std::vector<int64_t> starts;
  for (int64_t n = 5; n < lineCount(*f); n += 97) {
    starts.push_back(lineStart(*f, n));
  }
  for (const ScanOptions& opt :
       {ScanOptions{}, ScanOptions{.contentCuts = true}}) {
    const FileScan got = scanInPieces(*f, opt, true, true, starts, 2);
    EXPECT_EQ(got.piecesTaken, std::ssize(starts));
    EXPECT_EQ(fuzz::scanDifference(got.scan, scanFile(*f, opt, true, true)),
              "");
  }
}

// The heading a unified hunk shows comes from moduleHeadings: the nearest
// module line at or above the hunk's first line.
TEST(Verilog, HunkHeading) {
  // With the 7 bytes of "module " these make 48, the longest heading shown whole.
  const std::string x41(41, 'x');
  struct Case {
    std::string name;
    lines ls;
    int64_t first;
    std::string want;
  };
  const lines file = {"// top",    "module a(x);", "  wire w;",
                      "endmodule", "  macro m1 ",  "wire z;"};
  const Case cases[] = {
      {"above", file, 3, "module a(x);"},
      {"own first line", file, 2, "module a(x);"},
      {"none above", file, 1, ""},
      {"nearest wins", file, 6, "macro m1"},
      {"line 0", file, 0, ""},
      {"negative", file, -4, ""},
      {"past the end", file, 1000, "macro m1"},
      {"tab after module", {"module\tx;"}, 1, ""},
      {"macromodule", {"macromodule x;"}, 1, ""},
      {"case", {"Module x;"}, 1, ""},
      {"nothing after the space", {"module \t\u3000"}, 1, ""},
      {"unicode white space",
       {"\t\v\f \u00A0\u3000\u1680module m;\u2028\u2029\u0085\u202F \r"},
       1,
       "module m;"},
      {"zero width space is no white space", {"\u200Bmodule m;"}, 1, ""},
      {"invalid byte first", {"\xFFmodule m;"}, 1, ""},
      {"invalid byte kept", {"module \xFF"}, 1, "module \xFF"},
      {"inner spaces kept", {"module  m ;"}, 1, "module  m ;"},
      {"48 bytes", {"module " + x41}, 1, "module " + x41},
      {"49 bytes", {"module " + x41 + "y"}, 1, "module " + x41 + "..."},
      {"long trailing white space",
       {"module x;" + std::string(100, ' ')},
       1,
       "module x;"},
      {"far last character",
       {"module x" + std::string(60, ' ') + "y"},
       1,
       "module x" + std::string(40, ' ') + "..."},
      {"cut inside a character",
       {"module " + std::string(40, 'x') + "\u00E9z"},
       1,
       "module " + std::string(40, 'x') + "\xC3..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    File f;
    fill(f, c.ls);
    EXPECT_EQ(nearest(f, c.first), c.want);
  }
  // Every heading, under the line it stands on.
  File f;
  fill(f, file);
  std::vector<std::string> all;
  for (const Heading& h : moduleHeadings(f, 1000)) {
    all.push_back(std::to_string(h.line) + " " + h.text);
  }
  EXPECT_EQ(all, (std::vector<std::string>{"2 module a(x);", "5 macro m1"}));
}

// A file of many lines is searched for module lines in shares, on every
// core there is: the headings still come out once each and in order, those
// on the lines around a share's edge included, and none past `upTo`.
TEST(Verilog, HeadingsOfManyLines) {
  constexpr int64_t n = 200000;
  const std::vector<int64_t> at = {1,     2,      65535,  65536, 65537,
                                   99999, 131072, 131073, 199999};
  lines ls(static_cast<size_t>(n), "  wire w;");
  for (const int64_t k : at) {
    ls[static_cast<size_t>(k - 1)] =
        (k % 2 == 0 ? "\u3000module m" : "  macro m") + std::to_string(k);
  }
  File f;
  fill(f, ls);
  for (const int64_t upTo : {n, int64_t{131072}}) {
    SCOPED_TRACE(upTo);
    std::vector<std::string> want;
    for (const int64_t k : at) {
      if (k > upTo) break;
      want.push_back(std::to_string(k) +
                     (k % 2 == 0 ? " module m" : " macro m") +
                     std::to_string(k));
    }
    std::vector<std::string> got;
    for (const Heading& h : moduleHeadings(f, upTo)) {
      got.push_back(std::to_string(h.line) + " " + h.text);
    }
    EXPECT_EQ(got, want);
  }
}

// Under rtl each unified hunk names the innermost module, interface,
// package, program, class or checker around its first change, found by
// tokens whatever the spacing; a block that ended before the change does
// not count, nor does one a macro body opens.
TEST(Verilog, RtlHunkHeading) {
  // 57 bytes with "class " and the semicolon, so its heading has to be cut.
  const std::string longName = "class " + std::string(50, 'k') + ";";
  // The cases name these lines by number, so a line put in or taken out shifts the meaning of
  // every case below it.
  const lines file = {
      "package p;",                     // 1
      "  localparam W = 8;",            // 2
      "  class c;",                     // 3
      "    int x;",                     // 4
      "  endclass",                     // 5
      "  localparam V = 2;",            // 6
      "endpackage",                     // 7
      "module\ttop (input clk);",       // 8
      "  specify",                      // 9
      "    (a => b) = 1;",              // 10
      "  endspecify",                   // 11
      "endmodule module two;",          // 12
      "  wire w;",                      // 13
      "endmodule",                      // 14
      "`define OPEN class m;",          // 15
      "wire g;",                        // 16
      "virtual class v; // note",       // 17
      "  x = interface::self();",       // 18
      "endclass",                       // 19
      "program pr; int z; endprogram",  // 20
      "checker ck;",                    // 21
      longName,                         // 22
      "endclass endchecker",            // 23
      "macromodule mm;",                // 24
      "\u3000 interface ifc;",          // 25
      "  logic s;",                     // 26
      "endinterface",                   // 27
      "endmodule",                      // 28
  };
  // The 6 bytes of "class " and 42 k's make up the 48 that are kept before the dots.
  const std::string cut = "class " + std::string(42, 'k') + "...";
  struct Case {
    std::string name;
    std::vector<Op> ops;
    int64_t ctx;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"inside a nested class", {op('c', 4, 1, 4, 1)}, 0, {"class c;"}},
      {"the keyword's line", {op('c', 3, 1, 3, 1)}, 0, {"class c;"}},
      {"the end keyword's line", {op('c', 5, 1, 5, 1)}, 0, {"class c;"}},
      {"after the class ended", {op('c', 6, 1, 6, 1)}, 0, {"package p;"}},
      {"the first line", {op('d', 1, 1, 1, 0)}, 0, {"package p;"}},
      {"a tab after module, through specify",
       {op('c', 10, 1, 10, 1)},
       0,
       {"module\ttop (input clk);"}},
      {"one ends and one opens on the line",
       {op('c', 12, 1, 12, 1), op('c', 13, 1, 13, 1)},
       0,
       {"endmodule module two;"}},
      {"outside every block, a macro body's class ignored",
       {op('c', 16, 1, 16, 1)},
       0,
       {""}},
      {"a scope is no block",
       {op('c', 18, 1, 18, 1)},
       0,
       {"virtual class v; // note"}},
      {"opened and closed on one line",
       {op('c', 20, 1, 20, 1)},
       0,
       {"program pr; int z; endprogram"}},
      {"cut to 48 bytes", {op('c', 23, 1, 23, 1)}, 0, {cut}},
      {"macromodule, interface after Unicode white space",
       {op('c', 24, 1, 24, 1), op('c', 26, 1, 26, 1), op('c', 28, 1, 28, 1)},
       0,
       {"macromodule mm;", "interface ifc;", "macromodule mm;"}},
      // Lines added between two lines: only a block holding both.
      {"added in a class", {op('a', 5, 0, 5, 1)}, 0, {"class c;"}},
      {"added after endclass", {op('a', 6, 0, 6, 1)}, 0, {"package p;"}},
      {"added before a class", {op('a', 3, 0, 3, 1)}, 0, {"package p;"}},
      {"added before everything", {op('a', 1, 0, 1, 1)}, 0, {""}},
      {"added after everything", {op('a', 29, 0, 29, 1)}, 0, {""}},
      // The change decides, not the hunk's first context line.
      {"context above the class", {op('c', 4, 1, 4, 1)}, 2, {"class c;"}},
      {"context inside the class", {op('c', 6, 1, 6, 1)}, 2, {"package p;"}},
      {"several hunks",
       {op('c', 4, 1, 4, 1), op('c', 10, 1, 10, 1), op('c', 16, 1, 16, 1),
        op('a', 27, 0, 27, 1)},
       1,
       {"class c;", "module\ttop (input clk);", "", "interface ifc;"}},
  };
  const ScanOptions rtl{.rtl = true};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    File a;
    File b;
    // Both sides hold the same text: the ops alone say what changed, and the headings are looked
    // up in `a`.
    fill(a, file);
    fill(b, file);
    const std::vector<Hunk> hunks =
        classicHunks(c.ops, c.ctx, lineCount(a), lineCount(b));
    const std::vector<Heading> hs = enclosingHeadings(a, hunks, rtl);
    ASSERT_EQ(hs.size(), hunks.size());
    // There is one heading per hunk, in order, and its line is the hunk's first line, not the line
    // where the block opens as with moduleHeadings.
    for (size_t k = 0; k < hs.size(); ++k) EXPECT_EQ(hs[k].line, hunks[k].a1);
    // Reads the headings back from the rendered hunk headers, so an empty one must also come
    // through as no text.
    EXPECT_EQ(headerContexts(render(mode(OutputMode::Unified, c.ctx), a, b,
                                    c.ops, hunks, "", "", hs)),
              c.want);
  }
  // Each branch of a conditional from where it opened; after it, the first.
  const lines branches = {
      "`ifdef A", "module x(input a);", "`else", "module x;", "`endif",
      "wire w;",  "endmodule"};
  File a;
  fill(a, branches);
  const std::vector<Op> ops = {op('c', 4, 1, 4, 1), op('c', 6, 1, 6, 1)};
  const std::vector<Hunk> hunks = classicHunks(ops, 0, 7, 7);
  std::vector<std::string> got;
  for (const Heading& h : enclosingHeadings(a, hunks, rtl)) {
    got.push_back(h.text);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"module x;", "module x(input a);"}));
}

// Where a file may be cut before unit u: the line boundaries from the end
// of unit u - 1's last line to the line where unit u begins, less those
// inside a comment that spans lines.
TEST(Verilog, CutsBefore) {
  struct Case {
    std::string name;
    std::string src;
    int64_t u;
    std::string want;  // "first-last " per span
  };
  const std::string gap = "wire a;\n\n/* c\n   d */\nwire b;\n";
  const Case cases[] = {
      {"before the first unit", gap, 0, "1-1 "},
      {"around a comment in a gap", gap, 1, "2-3 5-5 "},
      {"after the last unit", gap, 2, "6-6 "},
      {"two units on one line", "a; b;\n", 1, ""},
      {"a comment from one unit's line into the next's", "a; /* x\n y */ b;\n",
       1, ""},
      {"leading comment lines", "// one\n// two\nwire a;\n", 0, "1-3 "},
      {"a string across lines", "a;\n$d(\"x\n y\");\n\nb;\n", 2, "4-5 "},
      {"a block comment opening at the next unit", "a;\n\n/* x\n*/ b;\n", 1,
       "2-3 "},
      {"a quote and a comment opener in an escaped name and a line comment",
       "a;\n\\x\"/*y ;\n// \" /*\n\nb;\n", 2, "3-5 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<File> f = fileOf(c.src);
    const std::vector<Unit> units = unitsOf(*f, {});
    std::string got;
    for (const CutSpan& span : cutsBefore(*f, units, c.u)) {
      got += std::to_string(span.first) + "-" + std::to_string(span.last) + " ";
    }
    EXPECT_EQ(got, c.want);
  }
}

// What is open across a line boundary: only a string or block comment
// that spans it, whatever the bytes of other tokens or line comments hold.
TEST(Verilog, OpenAt) {
  struct Case {
    std::string name;
    std::string src;
    std::string want;  // the result for lines 1 to the number of lines + 1
  };
  const Case cases[] = {
      {"nothing open", "a;\nb;\n", "000"},
      {"a block comment over two boundaries", "a; /* x\ny\n*/ b;\n", "0//0"},
      {"a string in a unit's second line", "$d(a,\n\"x\ny\");\n", "00\"0"},
      {"a comment opener in a line comment", "a; // /* x\nb;\n", "000"},
      {"quotes in an escaped name and a comment", "\\a\"b ;\n// \"\nc;\n",
       "0000"},
      {"a comment before the first unit", "/* x\n*/ a;\n", "0/0"},
      {"a comment opened at a line's end", "a;/*\n*/\n", "0/0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<File> f = fileOf(c.src);
    const std::vector<Unit> units = unitsOf(*f, {});
    std::string got;
    for (int64_t line = 1; line <= lineCount(*f) + 1; ++line) {
      const char open = openAt(*f, units, line);
      got += open == 0 ? '0' : open;
    }
    EXPECT_EQ(got, c.want);
  }
}

}  // namespace
}  // namespace skein
