// A case statement and a simulation-only check.
module sel (input [1:0] s, input a, b, c, output reg y);
  always @* begin
    case (s)  // synopsys full_case parallel_case
      2'b00: y = a;
      2'b01: y = b;
      default: y = c;
    endcase
  end
  // synthesis translate_off
  initial $display("sel ready");  // only in simulation
  // synthesis translate_on
endmodule
