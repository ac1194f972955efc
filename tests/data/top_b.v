module top (input clk, input rst_n, input [3:0] d, output [3:0] q);
  wire [3:0] n1;

  dff_r u_reg0 (
    .clk   (clk),
    .rst_n (rst_n),
    .d     (d[0]),
    .q     (n1[0])
  );

  dff_r u_reg1 (
    .clk   (clk),
    .rst_n (rst_n),
    .d     (d[2]),
    .q     (n1[1])
  );

  assign q = n1;
endmodule
