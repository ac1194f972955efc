// A macro defined inside an unfinished port list and concatenation, its
// body pasting names with ``.
module top (input clk, output [2:0] y);
  wire pre_a, pre_b;
  core u_core (
`define PORT(n) .n``_i(pre_``n),
    `PORT(a)
    `PORT(b)
`undef PORT
    .clk(clk)
  );
  assign y = {
`define BIT(n) pre_``n,
    `BIT(a)
    `BIT(b)
`undef BIT
    1'b0
  };
endmodule
