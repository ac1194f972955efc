// Synchronous FIFO
// (c) skein examples
`define DEPTH 16

module fifo (input wire clk);
  wire a;
endmodule
