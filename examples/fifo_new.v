// Synchronous FIFO with registered flags.
`timescale 1ns / 1ps

module sync_fifo #(
  parameter WIDTH      = 8,
  parameter DEPTH_LOG2 = 4
) (
  input  wire             clk,
  input  wire             rst_n,
  input  wire             wr_en,
  input  wire [WIDTH-1:0] wr_data,
  input  wire             rd_en,
  output wire [WIDTH-1:0] rd_data,
  output reg              full,
  output reg              empty
);

  localparam DEPTH = 1 << DEPTH_LOG2;

  reg [WIDTH-1:0] mem [0:DEPTH-1];
  reg [DEPTH_LOG2:0] wr_ptr, rd_ptr;

  wire do_write = wr_en && !full;
  wire do_read  = rd_en && !empty;

  fifo_monitor #(.WIDTH(WIDTH)) u_monitor (
    .clk   (clk),
    .full  (full),
    .empty (empty)
  );

  // write port: one entry per clock
  always @(posedge clk) begin
    if (do_write) mem[wr_ptr[DEPTH_LOG2-1:0]] <= wr_data;
  end

  always @(posedge clk or negedge rst_n) begin
    if (!rst_n) begin
      wr_ptr <= 0;
      rd_ptr <= 0;
    end else begin
      if (do_write) wr_ptr <= wr_ptr + 1;
      if (do_read)  rd_ptr <= rd_ptr + 1;
    end
  end

  assign rd_data = do_read ? mem[rd_ptr[DEPTH_LOG2-1:0]] : {WIDTH{1'b0}};

  always @(*) begin
    empty = (wr_ptr == rd_ptr);
    full  = (wr_ptr[DEPTH_LOG2] != rd_ptr[DEPTH_LOG2]) &&
            (wr_ptr[DEPTH_LOG2-1:0] == rd_ptr[DEPTH_LOG2-1:0]);
  end

endmodule
