// A class opened in one macro body and closed in another: what a macro
// opens only shows where it is used.
`define COMPONENT_BEGIN(name) \
  class name extends uvm_component; \
    `uvm_component_utils(name)
`define OBJECT_BEGIN(name) \
  class name extends uvm_object; \
    `uvm_object_utils(name)
`define CLASS_END endclass
