module testbench;
		$dumpvars(0, testbench);
		repeat (6) begin
			repeat (50000) @(posedge clk);
			$display("+50000 cycles");
		end
		$finish;
	always @(leds) begin
		#1 $display("%b", leds);
	end

	board_top dut (
		.clk      (clk      ),
		.leds     (leds     ),
		.flash_io2(flash_io2),
		.flash_io3(flash_io3)
	);

	flash_model flash (
		.csb(flash_csb),
		.clk(flash_clk),
		.io0(flash_io0),
		.io1(flash_io1),
		.io2(flash_io2),
		.io3(flash_io3)
	);
endmodule
