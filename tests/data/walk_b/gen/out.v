module out2;
endmodule
