module a;
  wire x;
module b;
  wire y;
endmodule
