module m;
  wire a;
  wire b;
  wire x;
endmodule
