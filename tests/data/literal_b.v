module lit (input [7:0] a, output [7:0] y, output z);
  assign y = a ^ 8'hff;
  assign z = a == 'ha5;
endmodule
