wire x, y;
assign x = 1;
assign y = 1;