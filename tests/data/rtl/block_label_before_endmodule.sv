// A labelled generate block may end right before endmodule.
module m #(parameter int N = 2) (input logic [N-1:0] a, output logic [N-1:0] y);
  for (genvar i = 0; i < N; i++) begin : g_bit
    assign y[i] = ~a[i];
  end : g_bit
endmodule
