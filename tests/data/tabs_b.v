module t;
	wire	q; // Ã©
	wire s; // ÿ
  wire u; // þ
endmodule
