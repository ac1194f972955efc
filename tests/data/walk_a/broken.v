module broken (input a;
endmodule
