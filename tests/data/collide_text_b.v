module collide_text (y);
  output y;
assign y = wGzRviTgouEo;
endmodule
