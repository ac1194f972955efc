module m;
  wire a;
  wire c;
endmodule
