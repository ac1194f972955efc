// An instance inside an unlabelled generate-if block.
module m #(parameter P = 1) (input a, output y);
  generate if (P) begin
    sub u_sub (.a(a), .y(y));
  end endgenerate
endmodule

module sub (input a, output y);
  assign y = a;
endmodule
