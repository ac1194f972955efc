// A class with a task, closed by endclass.
class counter;
  int n;
  task bump();
    n++;
  endtask
endclass
