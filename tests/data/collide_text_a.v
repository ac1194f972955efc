module collide_text (y);
  output y;
assign y = wj6jt9JKTLla;
endmodule
