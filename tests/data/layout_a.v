// Synchronous FIFO
// (c) skein examples

module fifo (input wire clk);
  wire a;
endmodule
