module m (output a, output b);
  assign a = 1; assign b = 2;
endmodule
