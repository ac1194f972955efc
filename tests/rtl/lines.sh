#!/usr/bin/env bash
# Sets the length of skein's listing beside that of `diff -w` on the commit
# pairs of a corpus laid out by fetch_corpus.sh. A whitespace-blind line
# diff is what a reader weighs skein's listing against, and a pair where
# skein lists far more lines than `diff -w` is one whose listing is worth
# reading: a statement shown whole for a one-line change, or code that a
# comment marker turned on or off.
#
#   tests/rtl/lines.sh SKEIN CORPUS [OPTION...]
#
# For each "pair" row, counts the lines starting with '<' or '>' in the
# normal listing of `SKEIN OPTIONS A B` and of `diff -w A B`. Writes to
# CORPUS/lines/ (replaced on each run):
#   rows.tsv      one line per pair: id repo path skein diff status, where
#                 status is skein's exit status
#   ID.skein      each listing, to look at the pairs the figures single out
#   ID.diff
# and prints on stdout the number of pairs, both totals, their ratio, the
# pairs where skein lists more than 3 x diff + 10 lines and those where
# skein exited 2. Exits 1 when any skein run exited 2 (its listing is then
# missing, so the totals mean little), 2 on bad usage or when diff fails,
# else 0.
set -uo pipefail

if (($# < 2)); then
  echo "usage: lines.sh SKEIN CORPUS [OPTION...]" >&2
  exit 2
fi
skein=$(realpath "$1")
corpus=$(realpath "$2")
shift 2
opts=("$@")
if [[ ! -f $corpus/corpus.tsv ]]; then
  echo "lines.sh: $corpus has no corpus.tsv (run fetch_corpus.sh)" >&2
  exit 2
fi

out=$corpus/lines
rm -rf "$out"
mkdir -p "$out"
rows=$out/rows.tsv
printf 'id\trepo\tpath\tskein\tdiff\tstatus\n' >"$rows"

# Lines of a normal listing that show a side's text; the "NcN" headings and
# "---" separators are left out, so both tools are counted alike.
listed() {
  grep -c '^[<>]'
}

while IFS=$'\t' read -r id kind repo _ _ path _; do
  [[ $kind == pair ]] || continue
  dir=$corpus/pair/$id
  base=$(basename "$path")
  # Relative paths, as measure.sh gives them, so any file name skein prints
  # is the same on every machine.
  (cd "$dir" && "$skein" "${opts[@]}" "a/$base" "b/$base" </dev/null >"$out/$id.skein" 2>/dev/null)
  status=$?
  diff -w "$dir/a/$base" "$dir/b/$base" >"$out/$id.diff"
  if (($? > 1)); then
    echo "lines.sh: diff -w failed on pair $id" >&2
    exit 2
  fi
  n=$(listed <"$out/$id.skein")
  d=$(listed <"$out/$id.diff")
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$id" "$repo" "$path" "$n" "$d" "$status" >>"$rows"
done < <(tail -n +2 "$corpus/corpus.tsv")

echo "skein options: ${opts[*]:-(none)}"
awk -F'\t' 'NR > 1 {
    n++; s += $4; d += $5
    if ($4 > 3 * $5 + 10) { over++; overIds = overIds " " $1 }
    if ($6 == 2) { bad++; badIds = badIds " " $1 }
  }
  END {
    printf "pairs: %d\n", n
    printf "lines listed by skein: %d\n", s
    printf "lines listed by diff -w: %d\n", d
    if (d > 0) printf "skein / diff -w: %.3f\n", s / d
    else print "skein / diff -w: -"
    printf "pairs where skein lists more than 3 x diff -w + 10 lines: %d%s\n", over, (over ? ":" overIds : "")
    printf "pairs where skein exits 2: %d%s\n", bad, (bad ? ":" badIds : "")
    exit (bad > 0)
  }' "$rows"
