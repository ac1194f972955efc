// interface::self() in a macro body names a scope: no interface opens.
class bus_agent extends uvm_agent;
`define BUS_IF_SELF(vif) \
  vif = interface::self(); \
  uvm_config_db#(virtual bus_if)::set(null, "*", "vif", vif);
  virtual bus_if vif;
  function void build_phase(uvm_phase phase);
    `BUS_IF_SELF(vif)
  endfunction
endclass
