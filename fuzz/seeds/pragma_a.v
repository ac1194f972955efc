module regs (input clk, input [1:0] sel, output reg [7:0] q);
  // synthesis translate_off
  initial q = 'h0;
  // synthesis translate_on
  always @(posedge clk)
    case (sel) /* synopsys full_case parallel_case */
      2'b00: q <= 'hFF;
      2'b01: q <= 8'hA5;
      2'sb10: q <= 'sd3;
      default: q <= 'bz;
    endcase
  // verilator lint_off WIDTH
  wire [3:0] w = q; // a plain remark
  // verilator lint_on WIDTH
endmodule
