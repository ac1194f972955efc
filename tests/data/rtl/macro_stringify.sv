// `" inside a macro body turns an argument into a string literal.
`define NAME_OF(sig) `"sig`"
module m;
  initial $display(`NAME_OF(clk));
endmodule
