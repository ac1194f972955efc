// An include guard around a module leaves `endif as the file's last line.
`ifndef M_SV
`define M_SV
module m (input logic a, output logic y);
  assign y = a;
endmodule : m
`endif
