// A case statement and a simulation-only check.
module sel (input [1:0] s, input a, b, c, output reg y);
  always @* begin
    case (s)  // pick one input
      2'b00: y = a;
      2'b01: y = b;
      default: y = c;
    endcase
  end
  initial $display("sel ready");
endmodule
