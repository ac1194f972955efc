module top (input clk);
  wire net_a;
endmodule
