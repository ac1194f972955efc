// The second file adds two pragma lines around ports d10 and d11.
module m (
    // {{{
    input wire [W-1:0] d0,
    input wire [W-1:0] d1,
    input wire [W-1:0] d2,
    input wire [W-1:0] d3,
    input wire [W-1:0] d4,
    input wire [W-1:0] d5,
    input wire [W-1:0] d6,
    input wire [W-1:0] d7,
    input wire [W-1:0] d8,
    input wire [W-1:0] d9,
    // verilator coverage_off
    input wire [W-1:0] d10,
    input wire [W-1:0] d11,
    // verilator coverage_on
    input wire [W-1:0] d12,
    input wire [W-1:0] d13,
    input wire [W-1:0] d14,
    // the outputs
    input wire [W-1:0] d15,
    input wire [W-1:0] d16,
    input wire [W-1:0] d17,
    input wire [W-1:0] d18,
    input wire [W-1:0] d19,
    input wire [W-1:0] d20,
    input wire [W-1:0] d21,
    input wire [W-1:0] d22,
    input wire [W-1:0] d23,
    input wire [W-1:0] d24,
    input wire [W-1:0] d25,
    input wire [W-1:0] d26,
    input wire [W-1:0] d27,
    input wire [W-1:0] d28,
    input wire [W-1:0] d29
    // }}}
);
endmodule
