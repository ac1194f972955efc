// SystemVerilog lets endmodule repeat the module's name after a colon.
module m (input logic a, output logic y);
  assign y = a;
endmodule : m
