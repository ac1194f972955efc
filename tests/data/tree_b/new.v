module new;
endmodule
