// Tool pragmas in the case each tool's manual writes them.
module acc (input clk, input [7:0] d, output reg [7:0] q, output [7:0] r);
  // synthesis translate_off
  initial q = 0;
  // synthesis translate_on
  always @(posedge clk)
    q <= q + d;
  assign r = ~q;
endmodule
