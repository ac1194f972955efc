module collide (y);
  output y;
  assign y = wCrxAefboY8c;
endmodule
