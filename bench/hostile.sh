#!/usr/bin/env bash
# Runs skein on pathological inputs and prints a Markdown table: exit
# status, wall time and peak resident memory per case, plus the bytes each
# run wrote to standard output and standard error. Inputs are generated into a temporary folder
# (never the repository) and removed as the script goes.
#
#   bench/hostile.sh [BINARY]              BINARY defaults to build/skein
#
# Environment:
#   SCALE=1        size factor: 1 gives the full sizes named below (100 MB
#                  files, 10^7 statements); 0.001 runs in seconds
#   STEPS="0.01 0.1 1"
#                  each case runs at these fractions of its size, smallest
#                  first, so the table shows how cost grows; once a size
#                  times out the larger ones of that case are skipped
#   LIMIT=120      seconds per run before it is stopped (status 124)
#   MEM_GB=16      address-space limit per run (ulimit -v), so that a run
#                  that wants too much ends as "out of memory" instead of
#                  taking the machine down; 0 for none
#   CASES          names of the case functions to run (default all), e.g.
#                  CASES=caseClosers
#   TMPDIR         where the inputs go
# No pipefail: the generators end `yes` by closing its pipe.
set -eu

bin=${1:-build/skein}
scale=${SCALE:-1}
steps=${STEPS:-0.01 0.1 1}
limit=${LIMIT:-120}
memGb=${MEM_GB:-16}

[[ -x $bin ]] || {
  echo "hostile.sh: no executable $bin (build first)" >&2
  exit 2
}
bin=$(realpath "$bin")
[[ -x /usr/bin/time ]] || {
  echo "hostile.sh: needs GNU time in /usr/bin/time (Debian package time)" >&2
  exit 2
}

work=$(mktemp -d "${TMPDIR:-/tmp}/skein_hostile.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# A small well-formed module: the "normal" side of most cases.
cat >normal.v <<'EOF'
// a small, sound module
module top (input wire clk, input wire [7:0] d, output reg [7:0] q);
  wire [7:0] n = d ^ 8'h5a;
  always @(posedge clk) begin
    q <= n;
  end
endmodule
EOF

# n scaled by the current fraction, at least 1.
count() { awk -v n="$1" -v s="$scale" -v f="$frac" \
  'BEGIN { v = int(n * s * f); print (v < 1 ? 1 : v) }'; }

# `rep N TEXT`: TEXT written N times, nothing between.
rep() { yes -- "$2" | head -n "$1" | tr -d '\n'; }

# `lines N TEXT`: N lines of TEXT.
lines() { yes -- "$2" | head -n "$1"; }

# `bytes N C`: N bytes of the character C.
bytes() { head -c "$1" /dev/zero | tr '\0' "$2"; }

human() { awk -v b="$1" 'BEGIN {
  if (b >= 1e9) printf "%.1f GB", b / 1e9
  else if (b >= 1e6) printf "%.1f MB", b / 1e6
  else if (b >= 1e3) printf "%.1f kB", b / 1e3
  else printf "%d B", b }'; }

timedOut=0
# `run NAME ARGS...`: runs skein with ARGS (file operands are files in the
# work folder) and appends a table row. Both outputs are counted, and the
# first line of standard error is kept for the notes.
run() {
  local name=$1 size=0 a
  shift
  for a in "$@"; do
    [[ -f $a ]] && size=$((size + $(stat -c %s -- "$a")))
  done
  echo "hostile.sh: $name ($(human "$size"))" >&2
  local status errBytes
  set +e
  # Standard output is counted into out.bytes; standard error goes out on
  # descriptor 3 to be counted and its head kept.
  errBytes=$(
    {
      [[ $memGb == 0 ]] || ulimit -v $((memGb * 1024 * 1024))
      /usr/bin/time -o time.out -f '%e %M' \
        timeout -k 5 "$limit" "$bin" "$@" 2>&3 | wc -c >out.bytes
    } 3>&1 | {
      dd bs=1 count=160 of=err.head status=none
      wc -c
    }
  )
  set -e
  errBytes=$((errBytes + $(stat -c %s err.head)))
  # time writes "Command exited with non-zero status N" or "Command
  # terminated by signal N" before the figures when there is something to
  # say.
  local wall rss
  read -r wall rss < <(tail -n 1 time.out) || true
  status=0
  if grep -q '^Command exited with non-zero status' time.out; then
    status=$(sed -n 's/^Command exited with non-zero status //p' time.out)
  fi
  if grep -q '^Command terminated by signal' time.out; then
    status="signal $(sed -n 's/^Command terminated by signal //p' time.out)"
  fi
  local note
  note=$(head -n 1 err.head | tr -d '\000' | tr '|' '/' | cut -c 1-70)
  if [[ $status == 124 || $status == 137 ]]; then
    status="$status (timeout ${limit} s)"
    timedOut=1
  fi
  printf '| %s | %s | %s | %s | %d | %s | %s | %s |\n' "$name" \
    "$(human "$size")" "$status" "$wall" $((rss / 1024)) \
    "$(human "$(cat out.bytes)")" "$(human "$errBytes")" "$note"
}

echo "| case | input | status | wall s | peak RSS MB | stdout | stderr | first stderr line |"
echo "|---|---|---|---|---|---|---|---|"

# Each case is a function of the current fraction `frac`; it writes its
# inputs and calls run (possibly several times, for option variants).

caseParens() {
  local n
  n=$(count 1000000)
  bytes "$n" '(' >deep.v
  run "$n x '('" normal.v deep.v
  run "$n x '(' --no-fallback" --no-fallback normal.v deep.v
}

caseBraces() {
  local n
  n=$(count 1000000)
  bytes "$n" '{' >deep.v
  run "$n x '{'" normal.v deep.v
  run "$n x '{' --no-fallback" --no-fallback normal.v deep.v
}

# One warning per byte.
caseClosers() {
  bytes "$(count 100000000)" ')' >close.v
  run "only ')'" normal.v close.v
}

# One line of "a" tokens and no ';'; the other side has one token changed in
# the middle.
caseLongLine() {
  local n
  n=$(count 50000000)
  { rep $((n / 2)) 'a ' && printf 'b ' && rep $((n / 2)) 'a '; } >line_a.v
  { rep $((n / 2)) 'a ' && printf 'c ' && rep $((n / 2)) 'a '; } >line_b.v
  run "one line, $n x 'a '" line_a.v line_b.v
  run "one line, $n x 'a ' -u" -u line_a.v line_b.v
}

caseManyStatements() {
  local n
  n=$(count 10000000)
  lines "$n" 'a;' >stmts.v
  run "$n x 'a;' vs normal" normal.v stmts.v
  lines "$n" ';' >semis.v
  run "$n x ';' vs normal" normal.v semis.v
  # One statement more in the middle: the common ends are stripped first.
  { lines $((n / 2)) 'a;' && echo 'b;' && lines $((n / 2)) 'a;'; } >stmts_b.v
  run "$n x 'a;' vs one inserted" stmts.v stmts_b.v
}

# `longStatements K T`: K statements of exactly T tokens (T - 2 words, an
# identifier naming the statement, and ';'); on the b side every tenth has
# one word changed.
longStatements() {
  awk -v k="$1" -v t="$2" -v side="$3" 'BEGIN {
    for (i = 0; i < k; i++) {
      s = "s" i
      for (j = 0; j < t - 2; j++)
        s = s " " ((side == "b" && i % 10 == 0 && j == 7) ? "y" : "x")
      print s " ;"
    }
  }'
}

caseStatementCap() {
  local k t
  k=$(count 20000)
  for t in 400 401 402; do
    longStatements "$k" "$t" a >cap_a.v
    longStatements "$k" "$t" b >cap_b.v
    run "$k statements of $t tokens" cap_a.v cap_b.v
  done
  run "$k statements of $t tokens -u" -u cap_a.v cap_b.v
}

caseDirective() {
  local n
  n=$(count 1000000)
  { printf '`define X ' && rep "$n" 'a '; } >dir_a.v
  { printf '`define X ' && rep "$n" 'a ' && printf 'b'; } >dir_b.v
  run "directive of $n tokens" dir_a.v dir_b.v
  run "directive of $n tokens -u" -u dir_a.v dir_b.v
}

# Two files of the same two statements, in opposite order and with slightly
# different counts: every key occurs many times on both sides, so there is
# no unique pair to anchor on and no common prefix or suffix.
caseAlike() {
  local n
  n=$(count 3500000)
  lines "$n" $'x = 1;\ny = 2;' >alike_a.v
  lines $((n + 2)) $'y = 2;\nx = 1;' >alike_b.v
  run "alike, $n vs $((n + 2)) statement pairs" alike_a.v alike_b.v
  run "alike, $n vs $((n + 2)) statement pairs -u" -u alike_a.v alike_b.v
}

# One statement that changed, spanning many blank (or comment) lines in
# both files.
caseSpan() {
  local n
  n=$(count 1000000)
  for kind in blank comment; do
    local fill=''
    [[ $kind == comment ]] && fill='// c'
    { echo 'module m;' && echo 'assign x =' && lines "$n" "$fill" &&
      echo 'y;' && echo endmodule; } >span_a.v
    { echo 'module m;' && echo 'assign x =' && lines "$n" "$fill" &&
      echo 'z;' && echo endmodule; } >span_b.v
    run "statement over $n $kind lines" span_a.v span_b.v
    run "statement over $n $kind lines -u" -u span_a.v span_b.v
  done
}

# Odd bytes and line ends; sized like a mid-size netlist.
caseOddBytes() {
  local n
  n=$(count 1000000)
  lines "$n" 'wire a@b;' | tr '@' '\000' >nul.v
  run "$n lines with NUL bytes" normal.v nul.v
  # Without '"' and '/', which would open a string or comment that random
  # bytes hardly ever close.
  head -c "$((n * 10))" /dev/urandom | tr -d '"/' >random.v
  run "random bytes (invalid UTF-8)" normal.v random.v
  run "random bytes -u" -u normal.v random.v
  head -c "$((n * 10))" /dev/urandom >random.v
  run "random bytes with '\"' and '/' -a" -a normal.v random.v
  lines "$n" 'a;' | tr '\n' '\r' >cr_a.v
  lines "$n" 'b;' | tr '\n' '\r' >cr_b.v
  run "$n lines ended by lone CR" cr_a.v cr_b.v
  run "$n lines ended by lone CR -u" -u cr_a.v cr_b.v
  { lines "$n" 'a;' && printf 'b;'; } >noeol_a.v
  { lines "$n" 'a;' && printf 'c;'; } >noeol_b.v
  run "$n lines, no final line feed" noeol_a.v noeol_b.v
  run "$n lines, no final line feed -u" -u noeol_a.v noeol_b.v
}

caseEmpty() {
  : >empty.v
  run "empty vs normal" empty.v normal.v
  run "empty vs empty" empty.v empty.v
  run "empty vs normal -u" -u empty.v normal.v
}

all="caseParens caseBraces caseClosers caseLongLine caseManyStatements
  caseStatementCap caseDirective caseAlike caseSpan caseOddBytes"
[[ -n ${CASES:-} ]] || caseEmpty
for c in ${CASES:-$all}; do
  timedOut=0
  for frac in $steps; do
    ((timedOut)) && break
    "$c"
    rm -f -- *_a.v *_b.v deep.v close.v stmts.v semis.v nul.v random.v
  done
done
