// A package file ends with endpackage, not with ';' or endmodule.
package p_pkg;
  localparam int Width = 8;
endpackage
