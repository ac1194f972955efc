module regs (input clk, input [1:0] sel, output reg [7:0] q);
  //  synthesis   translate_off
  initial q = 'H0;
  // synthesis translate_on
  always @(posedge clk)
    case (sel) // synopsys full_case parallel_case
      2'B00: q <= 'hff;
      2'b01: q <= 8'ha5;
      2'sb10: q <= 'SD3;
      default: q <= 'bZ;
    endcase
  // verilator lint_off WIDTH
  wire [3:0] w = q; // another remark
  /* pragma protect begin */
endmodule
