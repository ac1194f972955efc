module top (clk);
  initial
    $display("x6");
endmodule
