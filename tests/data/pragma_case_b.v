// Tool pragmas in the case each tool's manual writes them.
module acc (input clk, input [7:0] d, output reg [7:0] q, output [7:0] r);
  // Synthesis translate_off
  initial q = 0;
  // Synthesis translate_on
  // Verilator lint_off WIDTH
  always @(posedge clk)
    q <= q + d;
  // Synthesis of this block is slow
  // ACME keep_hierarchy
  // VCS coverage off
  assign r = ~q;
  // VCS coverage on
endmodule
