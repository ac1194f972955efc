/*
 * Checks how Verilog source is cut into items such as headers, instances, declarations and
 * processes, and how items from two files are matched. The first test turns each item into one
 * line of text with its scope, kind, name and line range, so a whole cut is compared as a list of
 * strings. The second works on the items themselves: their order in the file, their keys, and
 * sameItem across two layouts of the same module. It also covers ignoring case and the error from
 * source that cannot be lexed.
 */
#include "items.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file.h"

namespace skein {
namespace {

std::string kindName(ItemKind k) {
  switch (k) {
    case ItemKind::Header:
      return "header";
    case ItemKind::End:
      return "end";
    case ItemKind::Instance:
      return "instance";
    case ItemKind::Declaration:
      return "decl";
    case ItemKind::Assign:
      return "assign";
    case ItemKind::Process:
      return "process";
    case ItemKind::Generate:
      return "generate";
    case ItemKind::Routine:
      return "routine";
    case ItemKind::Directive:
      return "directive";
    case ItemKind::Other:
      return "other";
  }
  // The switch has no default, so a compiler that checks enum switches can point out a kind
  // without a case. Such a kind would print as "?".
  return "?";
}

// Each item as "scope kind[ name] lines", the scope as "kind name" or "-".
std::vector<std::string> summary(const std::string& src,
                                 const ScanOptions& opt = {}) {
  File f;
  setText(f, src);
  Result<Items> r = cutItems(f, opt);
  // EXPECT rather than ASSERT, since ASSERT can only be used in a function that returns void.
  EXPECT_FALSE(r.err);
  std::vector<std::string> out;
  for (const Item& it : r.value.items) {
    // An item holds its scope as an index into the scopes of the same result. A scope with an
    // empty kind means the item lies outside any design unit and prints as "-".
    const ItemScope& s = r.value.scopes[it.scope];
    std::string line =
        s.kind.empty() ? "-" : std::string(s.kind) + " " + std::string(s.name);
    line += " " + kindName(it.kind);
    // An item without a name leaves the word out, so an assignment reads "module top assign 8-8"
    // while an instance reads "module top instance u1 4-4".
    if (!it.name.empty()) line += " " + std::string(it.name);
    line +=
        " " + std::to_string(it.startLine) + "-" + std::to_string(it.endLine);
    out.push_back(line);
  }
  return out;
}

TEST(Items, CutsDesignUnitsIntoItems) {
  struct Case {
    std::string name;
    std::string src;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"a netlist module",
       "module top (a, y);\n"
       "  input a; output y;\n"
       "  wire [3:0] n1, n2;\n"
       "  INV_X1 u1 (.A(a), .ZN(n1[0]));\n"
       "  DFF #(.INIT(1'b0)) r_q (.D(n1[0]),\n    .Q(y));\n"
       "  and #(1) g1 (y, a, a);\n"
       "  assign y = a;\n"
       "endmodule : top\n",
       {"module top header 1-1", "module top decl a 2-2",
        "module top decl y 2-2", "module top decl n1 3-3",
        "module top instance u1 4-4", "module top instance r_q 5-6",
        "module top instance g1 7-7", "module top assign 8-8",
        "module top end 9-9"}},
      {"processes are whole, with their else and labels",
       "module m;\n"
       "always @(posedge clk) begin : b\n  if (r) q <= 0;\n  else q <= d;\n"
       "end : b\n"
       "always @* if (s) y = a;\n  else y = b;\n"
       "initial x = 0;\n"
       "always_comb begin case (s) 0: z = a; default: z = b; endcase end\n"
       "endmodule\n",
       {"module m header 1-1", "module m process 2-5", "module m process 6-7",
        "module m process 8-8", "module m process 9-9", "module m end 10-10"}},
      {"generate constructs and routines",
       "module g #(parameter N = 2) ();\n"
       "genvar i;\n"
       "for (i = 0; i < N; i = i + 1) begin : l\n  assign w[i] = 0;\nend\n"
       "if (N > 1) begin\n  assign v = 1;\nend else begin\n  assign v = 0;\n"
       "end\n"
       "generate\n  case (N) 1: assign u = 1; endcase\nendgenerate\n"
       "function automatic int f(input int a);\n  return a;\nendfunction\n"
       "task t; begin end endtask : t\n"
       "endmodule\n",
       {"module g header 1-1", "module g decl i 2-2", "module g generate 3-5",
        "module g generate 6-10", "module g generate 11-13",
        "module g routine 14-16", "module g routine 17-17",
        "module g end 18-18"}},
      {"declarations without a body open no block",
       "package p;\n"
       "import \"DPI-C\" function int c_f(input int a);\n"
       "typedef class c;\n"
       "typedef enum logic [1:0] {A, B} st_t;\n"
       "localparam int W = 8;\n"
       "class c;\n  extern function void f();\n  rand int x;\n"
       "  constraint k { x < 4; }\n  task run; fork a; join_none "
       "wait fork; endtask\nendclass\n"
       "endpackage\n",
       {"package p header 1-1", "package p other 2-2", "package p decl c 3-3",
        "package p decl st_t 4-4", "package p decl W 5-5",
        "package p other 6-11", "package p end 12-12"}},
      {"items outside design units, directives by line",
       "`timescale 1ns/1ps\n"
       "`define W 8\n"
       "typedef logic [7:0] byte_t;\n"
       "virtual class base;\n  pure virtual function void f();\nendclass\n"
       "module m; `ifdef X\n  wire a;\n`endif\nendmodule\n",
       {"- directive 1-1", "- directive 2-2", "- decl byte_t 3-3",
        "class base header 4-4", "class base other 5-5", "class base end 6-6",
        "module m header 7-7", "module m directive 7-7", "module m decl a 8-8",
        "module m directive 9-9", "module m end 10-10"}},
      {"a block left open ends at its design unit's end word",
       "module m;\nalways begin\n  x = 1;\nendmodule\nmodule n;\nendmodule\n",
       {"module m header 1-1", "module m process 2-3", "module m end 4-4",
        "module n header 5-5", "module n end 6-6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(summary(c.src), c.want);
  }
}

// Items follow one another: each starts after the one before ends, and
// their keys follow their tokens as compared, not their layout.
TEST(Items, KeysAndSameness) {
  File a;
  File b;
  setText(a,
          "module m;\n  assign y = a; // one\n  INV u1 (.A(a));\nendmodule\n");
  // The same module with the assignment and the instance swapped, other line breaks and no
  // comment.
  setText(b, "module m; INV u1 (\n .A(a)\n); assign y\n = a;\nendmodule\n");
  const ScanOptions opt;
  Result<Items> ia = cutItems(a, opt);
  Result<Items> ib = cutItems(b, opt);
  ASSERT_FALSE(ia.err);
  ASSERT_FALSE(ib.err);
  // Both counts are asserted because the lines below index into the lists. The four items are the
  // header, the two statements and the end.
  ASSERT_EQ(ia.value.items.size(), 4u);
  ASSERT_EQ(ib.value.items.size(), 4u);
  for (size_t k = 1; k < ia.value.items.size(); ++k) {
    // An item may start right where the one before ends, so equal offsets are allowed.
    EXPECT_LE(ia.value.items[k - 1].end, ia.value.items[k].off);
  }
  const std::vector<Item>& x = ia.value.items;
  const std::vector<Item>& y = ib.value.items;
  // The indexes cross because the two statements are swapped: 1 in the first file matches 2 in the
  // second.
  EXPECT_EQ(x[1].key, y[2].key);  // the assignment
  EXPECT_EQ(x[2].key, y[1].key);  // the instance
  EXPECT_NE(x[1].key, x[2].key);
  // Each item is passed with the file it was cut from, as the two come from different sources.
  EXPECT_TRUE(sameItem(a, x[1], b, y[2], opt));
  EXPECT_TRUE(sameItem(a, x[2], b, y[1], opt));
  EXPECT_FALSE(sameItem(a, x[1], b, y[1], opt));
  EXPECT_TRUE(sameItem(a, x[0], b, y[0], opt));

  File c;
  // The upper case MODULE has to be recognised as a keyword here, which gives a header and an end.
  setText(c, "MODULE M; endmodule\n");
  Result<Items> ic = cutItems(c, {.ignoreCase = true});
  ASSERT_FALSE(ic.err);
  ASSERT_EQ(ic.value.items.size(), 2u);
  EXPECT_EQ(ic.value.items[0].kind, ItemKind::Header);

  File broken;
  // The string is never closed, so cutting must report an error instead of passing off what it has
  // as a result.
  setText(broken, "module m;\n  wire \"open\n");
  EXPECT_TRUE(cutItems(broken, opt).err);
}

}  // namespace
}  // namespace skein
