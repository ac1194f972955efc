module top (clk);
  /* keep 3
     and 3 */
  initial $display("x2");
  initial $display("x6");
endmodule
