// Instances and blocks in one order.
module core (input clk, input rst, input [7:0] d, output [7:0] q);
  wire [7:0] n1, n2;
  reg [7:0] r;
  buf_cell u_in (.A(d), .Z(n1));
  inv_cell u_mid (.A(n1), .ZN(n2));
  buf_cell u_out (.A(r), .Z(q));
  mux_cell u_mux (
    .S(sel),
    .A(n1),
    .B(n2),
    .Z(m));
  assign spare = 1'b0;
  always @(posedge clk)
    if (rst) r <= 8'h00;
    else r <= n2;
  assign spare = 1'b0;
endmodule

module glue;
  tie_cell t0 (.Z(lo));
  tie_cell t1 (.Z(hi));
endmodule
