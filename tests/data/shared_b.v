module m (output a, output b);
  assign a = 3; assign b = 4;
endmodule
