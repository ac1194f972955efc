module arb_cov (
  input logic clk,
  input logic en,
  input logic [1:0] req,
  input logic [1:0] gnt
);
  covergroup arb_cg @(posedge clk);
    cp_req: coverpoint req {
      bins none = {0};
      bins one[] = {1, 2};
      bins both = {3};
    }
    cp_gnt: coverpoint gnt {
      bins idle = {0};
      bins granted[] = {1, 2};
    }
    req_x_gnt: cross cp_req, cp_gnt iff (en);
  endgroup
  arb_cg cov = new;
endmodule
