module same (
  input  wire a,
  output wire y
);
  assign y = a;  // unchanged
endmodule
