module m;
  wire a; wire b;
  wire c;
endmodule
