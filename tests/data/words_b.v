// Netlist slice: one instance renamed in a long line.
module top (input clk, input [1:0] d, output [1:0] q);
  DFFRX1 u_fifo_18 (.CK(clk), .D(d[0]), .RN(rst_n), .Q(q[0]), .QN());
  DFFRX1 u_fifo_19 (.CK(clk), .D(d[1]), .RN(rst_n), .Q(q[1]), .QN());
endmodule
