// After 'end', an 'if' whose body starts with a system task call.
module m (input clk, input a, input b);
  always @(posedge clk) begin
    if (a) begin
      $display("a");
    end
    if (b) begin
      $display("b");
    end
  end
endmodule
