module m;
  initial $display("ok");
  initial $display("never closed);
endmodule
