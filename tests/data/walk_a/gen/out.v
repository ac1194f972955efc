module out;
endmodule
