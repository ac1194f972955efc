module m;
  wire x = 1 ~ 2;
  wire y ¤;
endmodule
