// Blocks of every kind, one keyword followed by a tab.
package p;
  localparam W = 8;
  class c;
    int x;
    function void f();
      x = 2;
    endfunction
  endclass
  localparam U = 1;
  localparam T = 0;
  localparam V = 3;
endpackage
module	top (input clk);
  wire a;
  specify
    (a => b) = 2;
  endspecify
  assign a = 1;
endmodule
interface bus_if;
  logic w;
endinterface
wire e;
wire f;
wire h;
