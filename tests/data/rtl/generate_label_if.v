// A labelled generate block whose body starts with a nested if.
module m #(parameter P = 1, parameter Q = 1) (input a, output y);
  generate
    if (P) begin : g_p
      if (Q) begin : g_q
        assign y = a;
      end
    end
  endgenerate
endmodule
