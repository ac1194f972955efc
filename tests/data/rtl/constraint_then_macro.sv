// A constraint's closing brace needs no ';', and a macro call may follow it
// right before endclass.
class bus_item extends uvm_sequence_item;
  rand bit [7:0] addr;
  rand bit [7:0] data;
  constraint c_addr { addr < 8'h10; }
  `uvm_object_new
endclass
