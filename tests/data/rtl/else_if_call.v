// else-if chain inside a task: 'else if (' then a system function.
module m;
  integer d;
  task pick(input integer mode);
    if (mode == 0)
      d = 0;
    else if (mode == 1)
      d = $random(d);
  endtask
endmodule
