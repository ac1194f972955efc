// Re-indented and re-wrapped, with other comments.
module m (input clk, input a, input b);
always @(posedge clk) begin
  if (a) begin $display("a"); end   // first
  if (b) begin
    $display("b");
  end
end
endmodule
