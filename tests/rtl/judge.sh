# The three outside judges of whether a file is valid Verilog/SystemVerilog,
# sourced by measure.sh and debian_check.sh. Each judge_TOOL LOG ARG... runs
# the tool on ARG (options such as -I, -y, then files, last the one judged),
# keeps its output in LOG and prints a verdict:
#   ok      accepted
#   parsed  its only errors were a module, package, include or top module it
#           could not find, so the file itself parsed
#   fail    anything else
# yosys only reads the files (no elaboration) and takes -I but not -y. It has
# no "parsed": any error fails.

have() { command -v "$1" >/dev/null 2>&1; }

verdict() {  # status, error-line count, "missing only" error count
  if (($1 == 0)); then
    echo ok
  elif (($2 > 0 && $3 >= $2)); then
    echo parsed
  else
    echo fail
  fi
}

judge_verilator() {
  local log=$1 s all miss
  shift
  timeout 120 verilator --lint-only -Wno-fatal --timing "$@" >"$log" 2>&1
  s=$?
  all=$(grep -c '^%Error' "$log")
  miss=$(grep -cE '^%Error.*(Cannot find file containing module|This may be because|Exiting due to|Cannot find include file|not found|missing package|Looked in|No top level module)' "$log")
  # Verilator 5.006 crashes right after finding no top module (a package or
  # interface alone); the file had been read whole by then.
  if grep -q '^%Error: No top level module found' "$log"; then
    miss=$((miss + $(grep -cE '^%Error: (Verilator internal fault|Command Failed)' "$log")))
  fi
  verdict "$s" "$all" "$miss"
}

judge_icarus() {
  local log=$1 s all miss
  shift
  timeout 120 iverilog -g2012 -t null -Y .v -Y .sv "$@" >"$log" 2>&1
  s=$?
  all=$(grep -ciE 'error|No top level modules' "$log")
  miss=$(grep -ciE '(Unknown module type|modules were missing|error\(s\) during elaboration|Include file .* not found|package .* not found|No top level modules)' "$log")
  verdict "$s" "$all" "$miss"
}

judge_yosys() {
  local log=$1 s
  shift
  timeout 120 yosys -q -p "read_verilog -sv $*" >"$log" 2>&1
  s=$?
  verdict "$s" 1 0
}
