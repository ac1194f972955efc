`define MAX(a, b) \
  ((a) >= (b) ? \
   (a) : (b))
`define REG(name, w) reg [w-1:0] name
`ifdef SIM
`define DELAY #2
`else
`define DELAY
`endif
module m (input [7:0] x, y, output [7:0] z);
  `REG(r, 8);
  assign z = `MAX(x, y);
  `uvm_info("m", $sformatf("z=%0d",
            z, x), UVM_LOW)
endmodule
