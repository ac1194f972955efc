module m;
  /* this comment
     never ends
endmodule
