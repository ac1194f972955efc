// An interface with a modport, closed by endinterface.
interface bus_if (input logic clk);
  logic valid;
  modport master (output valid);
endinterface
