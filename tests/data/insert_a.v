module m;
  wire a;
  wire b;
  wire c;
  wire d;
endmodule
