package pkg;
  typedef enum logic [1:0] {IDLE, RUN, DONE} state_t;
  function automatic int twice(int x);
    return x + x;
  endfunction : twice
endpackage : pkg

interface bus_if (input logic clk);
  logic valid;
  modport src (output valid);
endinterface

module ctrl import pkg::*; (input logic clk, rst, bus_if.src b);
  state_t st;
  always_ff @(posedge clk) begin : seq
    if (rst) begin : reset
      st <= IDLE;
    end : reset
    else begin : run
      st <= DONE;
    end : run
  end : seq
  generate
    for (genvar i = 0; i < 2; i++) begin : g
      assign b.valid = st == DONE;
    end : g
  endgenerate
endmodule : ctrl

typedef class packet;
class packet;
  rand bit [7:0] data;
  task send(); endtask : send
endclass : packet
