// Blocks of every kind, one keyword followed by a tab.
package p;
  localparam W = 8;
  class c;
    int x;
    function void f();
      x = 1;
    endfunction
  endclass
  localparam U = 1;
  localparam T = 0;
  localparam V = 2;
endpackage
module	top (input clk);
  wire a;
  specify
    (a => b) = 1;
  endspecify
  assign a = 1;
endmodule
interface bus_if;
  logic v;
endinterface
wire e;
wire f;
wire g;
