// A generate-for loop with a labelled block that holds an instance.
module m (input [3:0] a, output [3:0] y);
  genvar i;
  generate for (i = 0; i < 4; i = i + 1) begin : g_bit
    inv u_inv (.a(a[i]), .y(y[i]));
  end endgenerate
endmodule

module inv (input a, output y);
  assign y = ~a;
endmodule
