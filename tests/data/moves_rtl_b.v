module pipe (input clk, input rst, input [7:0] din, output reg [7:0] dout);
  reg [7:0] stage1;
  reg [7:0] stage2;

  always @(posedge clk) dout <= stage2;

  always @(posedge clk) begin
    if (rst) stage2 <= 8'd0;
    else stage2 <= stage1;
  end

  always @(posedge clk) begin
    if (rst) stage1 <= 8'd0;
    else stage1 <= din;
  end
endmodule
