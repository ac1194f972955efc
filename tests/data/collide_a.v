module collide (y);
  output y;
  assign y = wunU_pwki0Tf;
endmodule
