module glue;
  tie_cell t1 (.Z(hi));
  tie_cell t0 (.Z(lo));
endmodule

// The same instances and blocks in another order, three edits.
module core (input clk, input rst, input [7:0] d, output [7:0] q);
  reg [7:0] r;
  mux_cell u_mux (
    .S(sel),
    .A(n1),
    .B(n3),
    .Z(m));
  wire [7:0] n1, n2;
  always @(posedge clk)
    if (rst) r <= 8'h00;
    else r <= n2;
  buf_cell u_out (.A(r), .Z(q));
  inv_cell u_mid (.A(n1),
                  .ZN(n3));
  buf_cell u_in (.A(d), .Z(n1));
  assign spare = 1'b0;
  assign extra = spare;
endmodule
