// An include file may hold only a function, and so end with endfunction.
function automatic [7:0] parity8(input [7:0] v);
  parity8 = {7'b0, ^v};
endfunction
