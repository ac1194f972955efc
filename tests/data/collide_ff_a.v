module collide_ff (y);
  output y;
  assign y = \aÿb ;
endmodule
