#!/usr/bin/env bash
# Assembles the seed corpus fuzz/corpus/<target>/ from the test fixtures and
# the example pair, so that fuzzing starts from real Verilog and real
# command lines. The folder is generated (and ignored by git); run this
# again after fixtures change. fuzz/run.sh calls it.
set -euo pipefail
cd "$(dirname "$0")/.."
out=fuzz/corpus
rm -rf "$out"
mkdir -p "$out/lex" "$out/diff" "$out/args"

for f in tests/data/*.v examples/*.v fuzz/seeds/*.v; do
  cp "$f" "$out/lex/$(basename "$f")"
done
# The lex target reads its second scan's options from the first byte, which
# is also part of the file; a form feed (12: rtl and content cuts) or a tab
# (9: keep comments and content cuts) picks them while being white space.
for f in fuzz/seeds/*.v; do
  name=$(basename "$f" .v)
  { printf '\f' && cat "$f"; } >"$out/lex/${name}_rtl.v"
  { printf '\t' && cat "$f"; } >"$out/lex/${name}_cuts.v"
done
# Under rtl, a statement whose 401st token is an end keyword with a label.
{
  printf '\f'
  printf 'a %.0s' $(seq 400)
  printf 'end : label\n'
} >"$out/lex/label_at_bound_rtl.v"

# diff seeds: option bits, context size (3 unless a fifth argument gives
# it, in hex), width byte, then the first file, a 0xFF byte and the second
# file (see fuzz/properties.h).
pair() {
  local name=$1 bits=$2 a=$3 b=$4 context=${5:-03}
  {
    printf '%b' "\\x$bits\\x$context\\x40"
    cat "$a"
    printf '\xff'
    cat "$b"
  } >"$out/diff/$name"
}
d=tests/data
pair alu_ab 00 $d/alu_a.v $d/alu_b.v
pair alu_bc 00 $d/alu_b.v $d/alu_c.v
pair alu_ac_text 04 $d/alu_a.v $d/alu_c.v
pair alu_ab_comments 02 $d/alu_a.v $d/alu_b.v
pair top 00 $d/top_a.v $d/top_b.v
pair shared 08 $d/shared_a.v $d/shared_b.v
pair broken 00 $d/broken_a.v $d/broken_b.v
pair broken_text 04 $d/broken_a.v $d/broken_b.v
pair tabs 08 $d/tabs_a.v $d/tabs_b.v
pair case 01 $d/upper.v $d/lower.v
pair crlf 04 $d/crlf.v $d/lf.v
pair noeol 00 $d/lf.v $d/lf_noeol.v
pair empty 00 $d/empty.v $d/lf.v
pair nul 00 $d/nul.v $d/lf.v
pair nested 00 $d/nested_a.v $d/alu_a.v
pair layout 00 $d/layout_a.v $d/layout_b.v
pair layout_comments 02 $d/layout_a.v $d/layout_b.v
pair rewrap 00 $d/rewrap_a.v $d/rewrap_b.v
pair rewrap_text 04 $d/rewrap_a.v $d/rewrap_b.v
pair fifo 00 examples/fifo_old.v examples/fifo_new.v
pair fifo_text 04 examples/fifo_old.v examples/fifo_new.v
# Carriage returns kept in the listings, the note after a last line without
# a line feed, and empty ranges without context (named by the line before).
pair crlf_change 00 $d/crlf.v $d/crlf_b.v
pair noeol_change 00 $d/noeol_a.v $d/noeol_b.v
pair noeol_added_text 04 $d/lf_noeol.v $d/noeol_c.v
pair insert_zero 00 $d/insert_a.v $d/insert_b.v 00
pair delete_zero_text 04 $d/insert_b.v $d/insert_a.v 00
pair empty_zero_text 04 $d/empty.v $d/lf.v 00
# Hand-written RTL in fuzz/seeds: pragmas and based literals, labels after
# end keywords, continued `define lines and macro calls over lines, and comma
# lists well past 64 tokens; bits 32 rtl, 64 content cuts.
s=fuzz/seeds
pair rtl_pragma 20 $s/pragma_a.v $s/pragma_b.v
pair rtl_pragma_comments 22 $s/pragma_a.v $s/pragma_b.v
pair rtl_pragma_case 21 $s/pragma_a.v $s/pragma_b.v
pair rtl_labels 20 $s/labels_a.v $s/labels_b.v
pair rtl_labels_no_fallback 30 $s/labels_a.v $s/labels_b.v
pair rtl_define 20 $s/define_a.v $s/define_b.v
pair rtl_define_comments 22 $s/define_a.v $s/define_b.v
pair rtl_cuts 20 $s/cuts_a.v $s/cuts_b.v
pair cuts 40 $s/cuts_a.v $s/cuts_b.v
pair cuts_side 48 $s/cuts_a.v $s/cuts_b.v
pair cuts_fifo 40 examples/fifo_old.v examples/fifo_new.v
pair rtl_fifo 20 examples/fifo_old.v examples/fifo_new.v
pair rtl_broken 20 $d/broken_a.v $d/broken_b.v
# Moved runs named (bit 128): statements, plain text, rtl, side by side.
pair moves 80 $d/moves_a.v $d/moves_b.v
pair moves_text 84 $d/moves_rtl_a.v $d/moves_rtl_b.v
pair moves_rtl a0 $d/moves_rtl_a.v $d/moves_rtl_b.v
pair moves_side 88 $d/moves_a.v $d/moves_b.v 00

# args seeds: one argument per NUL-separated piece.
args() {
  local name=$1
  shift
  printf '%s\0' "$@" | head -c -1 >"$out/args/$name"
}
args unified -u alu_a.v alu_c.v
args unified_n -U 1 -L old -L new a.v b.v
args unified_eq --unified=5 a.v b.v
args context -c3 a.v b.v
args context_eq --context=2 a.v b.v
args side -y -W 70 --suppress-common-lines a.v b.v
args width --width=10 -y a.v b.v
args label --label=x -Ly a.v b.v
args switches -i -a --no-check --show-comments -q -s a.v b.v
args order --ignore-order -y a.v b.v
args moves --moves -u --color=always a.v b.v
args moves_order --moves --ignore-order -c a.v b.v
args check --check --strict --no-fallback a.v b.v
args rtl --rtl -u a.v b.v
args cuts --content-cuts --rtl -y a.v b.v
args noop -w -b -B -E -Z --minimal a.v b.v
args help -h
args version --version
args dashes -- -x -
args stdin a.v
args bad -x
