// After 'end', an 'if' whose body opens with a case statement.
module m (input clk, input a, input [1:0] s, output reg y);
  always @(posedge clk) begin
    if (a) begin
      y <= 1'b0;
    end
    if (a) begin
      case (s)
        2'd0: y <= 1'b1;
        default: y <= 1'b0;
      endcase
    end
  end
endmodule
