module m;
  wire a;
  wire b;
  wire x;
  wire c;
  wire d;
endmodule
