// Token pasting with `` builds names inside a macro body.
`define REG(name) logic name``_q, name``_d;
module m (input logic a, output logic y);
  `REG(data)
  assign data_d = a;
  assign y = data_q;
endmodule
