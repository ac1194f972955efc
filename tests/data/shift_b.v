// Memory-side controller: bus front end, queues and cache.
module mem_ctrl #(
  /* Data path widths: every bus below is
     sized from these. */
  parameter DATA_W = 32,
  parameter ADDR_W = 16,
  parameter STRB_W = DATA_W / 8,
  parameter USER_W = 1,
  parameter TAG_W = 8,

  /* Read and write queue depths, in
     entries; each must be a power of two. */
  parameter RQ_DEPTH = 16,
  parameter WQ_DEPTH = 16,
  parameter RQ_AW = $clog2(RQ_DEPTH),
  parameter WQ_AW = $clog2(WQ_DEPTH),
  parameter RESP_DEPTH = 8,
  parameter RESP_AW = $clog2(RESP_DEPTH),

  /* Cache geometry. */
  parameter LINE_W = 256,
  parameter WAYS = 4,
  parameter SETS = 128,
  parameter SET_AW = $clog2(SETS),
  parameter OFF_AW = $clog2(LINE_W / 8),
  parameter TAG_AW = ADDR_W - SET_AW - OFF_AW,
  parameter REPL = "PLRU",

  /* Timeouts, in cycles of clk:
     0 turns the timer off. */
  parameter RD_TIMEOUT = 1024,
  parameter WR_TIMEOUT = 1024,
  parameter IDLE_TIMEOUT = 0,
  parameter RETRY_MAX = 3,
  parameter BACKOFF = 16,

  /* Interrupt lines and their
   * default masks. */
  parameter IRQ_N = 8,
  parameter IRQ_MASK = 8'hFF,
  parameter IRQ_EDGE = 8'h0F,
  parameter IRQ_POL = 8'h00,

  /* Power: clock gating and the
     retention of the queues; both
     need the always-on domain. */
  parameter CG_EN = 1,
  parameter RET_EN = 0,
  parameter SLEEP_DLY = 32,
  parameter WAKE_DLY = 4,

  /* Debug and test hooks; leave
     at their defaults in silicon. */
  parameter DBG_EN = 0,
  parameter DBG_W = 16,
  parameter SCAN_EN = 0,
  parameter BIST_EN = 0,
  parameter TRACE_DEPTH = 64,
  parameter TRACE_AW = $clog2(TRACE_DEPTH),
  parameter SIM_ONLY = 0
) (
  input                   clk,
  input                   rst_n,
  input  [ADDR_W-1:0]     addr,
  input  [DATA_W-1:0]     wdata,
  output [DATA_W-1:0]     rdata,
  output [IRQ_N-1:0]      irq
);

  assign rdata = {DATA_W{1'b0}};
  assign irq   = {IRQ_N{1'b0}};

endmodule
