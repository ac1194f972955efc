#!/usr/bin/env bash
# Runs a skein binary over a corpus laid out by fetch_corpus.sh and counts how
# often its structural checks fire on real hand-written RTL.
#
#   tests/rtl/measure.sh [--no-judge] SKEIN CORPUS [OPTION...]
#
# Every OPTION is passed to each skein run (none today; e.g. a new checking
# mode later), so two runs with different options can be set side by side.
# For each "file" row: `skein OPTIONS --check FILE -` (stdin empty), and,
# unless --no-judge, whether verilator, iverilog and yosys accept the file.
# For each "pair" row: `skein OPTIONS --check A B` and `skein OPTIONS A B`.
#
# Writes to CORPUS/measure/ (replaced on each run):
#   rows.tsv      one line per row: id kind class repo path findings
#                 fallback status verilator iverilog yosys
#   findings.tsv  one line per finding: id side line message
#   judge/ID.*    each judge's output for a file row
# and prints a summary on stdout. Exits 1 when any skein run ended with
# status 2 (then the figures mean little), else 0. The summary:
#   - files (file rows, then every side of every pair) with findings
#   - findings counted per kind of message (quoted texts shown as 'X', line
#     numbers as N) and per exact message less line numbers
#   - pairs whose comparison fell back to plain text
#   - whitespace-only and comment-only pairs that compared identical (exit 0)
#   - for file rows, findings set against the judges' verdicts
#
# The judges and their verdicts (ok, parsed, fail) are described in
# judge.sh; "-" means not judged (tool missing or --no-judge). Each judge
# gets the commit's whole HDL tree as include (-I) and library (-y) paths,
# and the files of the packages the file uses, ahead of it.
set -uo pipefail
. "$(dirname "$0")/judge.sh"

judge=1
if [[ ${1:-} == --no-judge ]]; then
  judge=0
  shift
fi
if (($# < 2)); then
  echo "usage: measure.sh [--no-judge] SKEIN CORPUS [OPTION...]" >&2
  exit 2
fi
skein=$(realpath "$1")
corpus=$(realpath "$2")
shift 2
opts=("$@")
if [[ ! -f $corpus/corpus.tsv ]]; then
  echo "measure.sh: $corpus has no corpus.tsv (run fetch_corpus.sh)" >&2
  exit 2
fi

out=$corpus/measure
rm -rf "$out"
mkdir -p "$out/judge"
rows=$out/rows.tsv
findings=$out/findings.tsv
printf 'id\tkind\tclass\trepo\tpath\tfindings\tfallback\tstatus\tverilator\ticarus\tyosys\n' >"$rows"
: >"$findings"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Appends the warnings of a --check run (stderr in $1) to findings.tsv as
# "ID SIDE LINE MESSAGE" and prints how many there were. skein names each file by
# the path it was given, which tells the sides apart.
collect() {
  local err=$1 id=$2 n=0 line side at msg
  while IFS= read -r line; do
    [[ $line == "skein: warning: "* ]] || continue
    line=${line#skein: warning: }
    side=${line%%: line *}
    msg=${line#*: line }
    at=${msg%%: *}
    msg=${msg#*: }
    printf '%s\t%s\t%s\t%s\n' "$id" "$side" "$at" "$msg" >>"$findings"
    n=$((n + 1))
  done <"$err"
  echo "$n"
}

# Every folder of the tree that holds HDL files, and each of its parents up
# to the tree itself, since includes name paths like "lib/defs.svh".
search_paths() {
  find "$1" -type f \( -name '*.v' -o -name '*.sv' -o -name '*.vh' -o -name '*.svh' \) \
    -printf '%h\n' | sort -u | while IFS= read -r d; do
    while [[ $d == "$1"* ]]; do
      echo "$d"
      d=$(dirname "$d")
    done
  done | sort -u
}

# The files of the tree that declare the packages FILE uses (NAME::), with
# the packages those use in turn, each after the ones it depends on. Where
# two files declare a package (vendored copies), the one sharing the longer
# leading path with FILE wins.
packages_for() {
  local tree=$1 file=$2
  declare -A where=()
  local f name best
  while IFS=: read -r f name; do
    name=$(sed -E 's/^[[:space:]]*package[[:space:]]+((automatic|static)[[:space:]]+)?//; s/[^A-Za-z0-9_].*//' <<<"$name")
    best=${where[$name]:-}
    if [[ -z $best ]] || (($(common "$f" "$file") > $(common "$best" "$file"))); then
      where[$name]=$f
    fi
  done < <(grep -rEH --include='*.sv' --include='*.v' --include='*.svh' \
    '^[[:space:]]*package[[:space:]]+[A-Za-z_]' "$tree")
  declare -A seen=()
  visit() {
    local n g
    for n in $(grep -oE '\b[A-Za-z_][A-Za-z0-9_]*::' "$1" | sort -u | tr -d :); do
      g=${where[$n]:-}
      [[ -z $g || -n ${seen[$n]:-} || $g == "$file" ]] && continue
      seen[$n]=1
      visit "$g"
      echo "$g"
    done
  }
  visit "$file"
}

common() {  # length of the common leading part of two paths
  local a=$1 b=$2 i=0
  while ((i < ${#a} && i < ${#b})) && [[ ${a:i:1} == "${b:i:1}" ]]; do
    i=$((i + 1))
  done
  echo "$i"
}

judge_file() {  # ID REPO COMMIT PATH -> "verilator icarus yosys"
  local id=$1 repo=$2 commit=$3 path=$4
  local tree=$corpus/tree/${repo/\//+}/$commit
  if ((judge == 0)) || [[ ! -f $tree/$path ]]; then
    echo "- - -"
    return
  fi
  local incs=() libs=() d
  while IFS= read -r d; do
    incs+=("-I$d")
    libs+=(-y "$d")
  done < <(search_paths "$tree")
  local pkgs=()
  mapfile -t pkgs < <(packages_for "$tree" "$tree/$path")
  local v=- i=- y=-
  have verilator && v=$(judge_verilator "$out/judge/$id.verilator" "${incs[@]}" "${libs[@]}" "${pkgs[@]}" "$tree/$path")
  have iverilog && i=$(judge_icarus "$out/judge/$id.icarus" "${incs[@]}" "${libs[@]}" "${pkgs[@]}" "$tree/$path")
  have yosys && y=$(judge_yosys "$out/judge/$id.yosys" "${incs[@]}" "${pkgs[@]}" "$tree/$path")
  echo "$v $i $y"
}

# Runs skein in folder $1 with the options and the other arguments, stderr
# to $tmp/err, and returns its status. Status 2 (a bad option, an unreadable
# file) is counted, since it would otherwise pass for "no findings".
ntrouble=0 trouble=""
run() {
  local dir=$1 s
  shift
  (cd "$dir" && "$skein" "${opts[@]}" "$@" </dev/null >/dev/null 2>"$tmp/err")
  s=$?
  if ((s == 2)); then
    ntrouble=$((ntrouble + 1))
    [[ -n $trouble ]] || trouble=$(head -n 1 "$tmp/err")
  fi
  return "$s"
}

nfile=0 nfilehit=0 nside=0 nsidehit=0 npair=0 nfall=0
declare -A cleanTotal=() cleanSame=()
while IFS=$'\t' read -r id kind repo old new path licence class; do
  if [[ $kind == file ]]; then
    f=$(echo "$corpus"/file/"$id"/*)
    run "$(dirname "$f")" --check "$(basename "$f")" -
    n=$(collect "$tmp/err" "$id")
    read -r v i y < <(judge_file "$id" "$repo" "$new" "$path" </dev/null)
    nfile=$((nfile + 1))
    ((n > 0)) && nfilehit=$((nfilehit + 1))
    printf '%s\tfile\t-\t%s\t%s\t%s\t-\t-\t%s\t%s\t%s\n' "$id" "$repo" "$path" "$n" "$v" "$i" "$y" >>"$rows"
    continue
  fi
  dir=$corpus/pair/$id
  base=$(basename "$path")
  run "$dir" --check "a/$base" "b/$base"
  n=$(collect "$tmp/err" "$id")
  for side in a b; do
    nside=$((nside + 1))
    grep -q "^$id	$side/" "$findings" && nsidehit=$((nsidehit + 1))
  done
  run "$dir" "a/$base" "b/$base"
  status=$?
  fallback=no
  if grep -q 'diffing as plain text' "$tmp/err"; then
    fallback=yes
    nfall=$((nfall + 1))
  fi
  npair=$((npair + 1))
  if [[ $class != code ]]; then
    cleanTotal[$class]=$((${cleanTotal[$class]:-0} + 1))
    ((status == 0)) && cleanSame[$class]=$((${cleanSame[$class]:-0} + 1))
  fi
  printf '%s\tpair\t%s\t%s\t%s\t%s\t%s\t%s\t-\t-\t-\n' "$id" "$class" "$repo" "$path" "$n" "$fallback" "$status" >>"$rows"
done < <(tail -n +2 "$corpus/corpus.tsv")

echo "skein options: ${opts[*]:-(none)}"
if ((ntrouble > 0)); then
  echo "skein runs ending with status 2: $ntrouble (first: $trouble)"
fi
echo "file rows with --check findings: $nfilehit / $nfile"
echo "pair sides with --check findings: $nsidehit / $nside"
echo "pairs falling back to plain text: $nfall / $npair"
for class in ws comment; do
  echo "$class-only pairs compared identical (exit 0): ${cleanSame[$class]:-0} / ${cleanTotal[$class]:-0}"
done
echo
echo "findings per kind of message (all rows):"
cut -f4 "$findings" | sed -E "s/'[^']*'/'X'/g; s/[0-9]+/N/g" | sort | uniq -c | sort -rn
echo
echo "findings per message, line numbers as N (all rows, top 30):"
cut -f4 "$findings" | sed -E 's/line [0-9]+/line N/g' | sort | uniq -c | sort -rn | head -30
if ((judge)); then
  echo
  echo "file rows by verdict (verilator icarus yosys) and whether skein found anything:"
  awk -F'\t' 'NR > 1 && $2 == "file" {
      print $9, $10, $11, ($6 > 0 ? "findings" : "clean")
    }' "$rows" | sort | uniq -c | sort -rn
  echo
  awk -F'\t' 'NR > 1 && $2 == "file" {
      good = ($9 == "ok" || $9 == "parsed" || $10 == "ok" || $10 == "parsed")
      if (good) { n++; if ($6 > 0) hit++ }
    }
    END { printf "file rows accepted by verilator or icarus (ok/parsed) that skein flags: %d / %d\n", hit, n }' "$rows"
fi
((ntrouble == 0))
