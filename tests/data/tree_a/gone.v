module gone;
endmodule
