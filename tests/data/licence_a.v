/*
 * Copyright (c) 2020 Someone
 *
 * Permission is hereby granted, free of charge, to any person obtaining
 * a copy of this software.
 */


// Language: Verilog 2001

`timescale 1ns / 1ps

/*
 * A module
 */
module m (
    input  wire clk,
    output wire q
);

assign q = clk;

endmodule
