module collide_ff (y);
  output y;
  assign y = \a b ;
endmodule
