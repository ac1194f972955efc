module core (input a, output y);
  assign y = a;
endmodule
