// A macro body continued over lines with '\' need not end in ';'.
`define CLEAR_ON(c, r) if (c) begin \
    r = '0;                         \
  end
