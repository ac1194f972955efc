module fifo_checks (
  input logic clk,
  input logic rst_n,
  input logic push,
  input logic pop,
  input logic full,
  input logic empty
);
  `ASSERT(no_push_full, push |-> !full, clk, !rst_n)
  `ASSERT(no_pop_empty, pop |-> !empty, clk, !rst_n)
  // synthesis translate_off
  `ASSERT_KNOWN(push_known, push, clk, !rst_n)
  `ASSERT_KNOWN(pop_known, pop, clk, !rst_n)
  `ASSERT_KNOWN(full_known, full, clk, !rst_n)
  logic unused;
  assign unused = full & empty;
endmodule
