module t;
	wire	q; // Ã©
	wire r;
  wire u; // þ
endmodule
