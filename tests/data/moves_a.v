module top (input clk, input [7:0] din, output [7:0] dout);
  wire [7:0] s1, s2, s3;
  assign s1 = din ^ 8'h5a;
  assign s2 = {s1[3:0], s1[7:4]};
  assign s3 = s2 + 8'd1;

  stage u_stage (.clk(clk), .d(s3), .q(dout));

  assign ok = 1;
  assign parity = ^din;
  assign valid = |din;
  assign busy = &din;
  assign last = din[7];
endmodule

module stage (input clk, input [7:0] d, output reg [7:0] q);
  always @(posedge clk) q <= d;
endmodule
