// A conditional block may close right before endmodule: no ';' is due there.
module m (input clk, input a);
`ifdef FORMAL
  always @(posedge clk) assert (a);
`endif
endmodule
