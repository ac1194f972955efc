module glue;
  tie_cell t1 (.Z(hi)); tie_cell t0 (.Z(lo));
endmodule
// The first file's items, every one, in another order and layout.
module core (input clk, input rst, input [7:0] d, output [7:0] q);
  assign spare = 1'b0;
  buf_cell u_out (.A(r), .Z(q));
  always @(posedge clk)
    if (rst) r <= 8'h00; else r <= n2;
  inv_cell u_mid (.A(n1), .ZN(n2));
  reg [7:0] r;
  mux_cell u_mux (.S(sel), .A(n1), .B(n2), .Z(m));
  assign spare = 1'b0;
  wire [7:0] n1, n2;
  buf_cell u_in (.A(d), .Z(n1));
endmodule
