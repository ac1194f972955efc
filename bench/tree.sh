#!/usr/bin/env bash
# Times `skein -r` against `diff -r` on two checkouts of a public RTL
# repository and prints the result as a Markdown table.
#
#   bench/tree.sh [--repo URL] [--tags OLD NEW] [--runs N] [--skein PATH]
#                 [--dir DIR] [--fresh]
#
# The two tags (default v2.1.1 and v2.1.2 of chipsalliance/caliptra-rtl, a
# hardware root of trust: some 3,200 files and 70 MB a tag, SystemVerilog
# beside C firmware, scripts, YAML, documents, images and simulator files)
# are fetched with git, one commit deep, into DIR (default
# $SKEIN_TREE_DIR, else ${TMPDIR:-/tmp}/skein-tree) and written out there
# as two plain trees; a later run reuses them, --fresh fetches them again.
# --repo takes anything git fetches from, a local clone too. Nothing
# fetched goes into the repository.
#
# `diff -r`, `skein -r` and `skein -r -j 1` run in turn on the two trees,
# output to /dev/null, after one untimed run of each so that every file is
# in the page cache; N times each (default 5, or $SKEIN_TREE_RUNS). The
# table shows the median wall time and the median processor time (user
# and system), each program's exit status, and
# the lines it writes to standard output and standard error. Progress goes
# to standard error, the table to standard output.
set -euo pipefail

usage() {
  sed -n '2,/^set -euo/{/^#/s/^# \{0,1\}//p}' "$0"
}

die() {
  echo "tree.sh: $*" >&2
  exit 2
}

repo=$(cd "$(dirname "$0")/.." && pwd)
source=https://github.com/chipsalliance/caliptra-rtl
old=v2.1.1
new=v2.1.2
runs=${SKEIN_TREE_RUNS:-5}
skein=$repo/build/skein
dir=${SKEIN_TREE_DIR:-${TMPDIR:-/tmp}/skein-tree}
fresh=0
while (($#)); do
  case $1 in
  -h | --help)
    usage
    exit 0
    ;;
  --repo | --runs | --skein | --dir)
    (($# >= 2)) || die "$1 needs a value"
    case $1 in
    --repo) source=$2 ;;
    --runs) runs=$2 ;;
    --skein) skein=$2 ;;
    --dir) dir=$2 ;;
    esac
    shift 2
    ;;
  --tags)
    (($# >= 3)) || die "--tags needs two tags"
    old=$2
    new=$3
    shift 3
    ;;
  --fresh)
    fresh=1
    shift
    ;;
  *) die "unknown argument $1 (try --help)" ;;
  esac
done

[[ $runs =~ ^[1-9][0-9]*$ ]] || die "bad run count $runs"
[[ -x $skein ]] || die "no skein at $skein (build it first, or give --skein)"
skein=$(readlink -f "$skein")  # the runs are made in DIR
command -v diff >/dev/null || die "diff is missing (Debian package diffutils)"
command -v git >/dev/null || die "git is missing (Debian package git)"

# Each source gets its own folder, named by a hash of its address.
key=$(printf '%s' "$source" | sha256sum | cut -c1-12)
base=$dir/$key
git=$base/git
mkdir -p "$base"
if ((fresh)); then
  rm -rf "$git" "$base/$old" "$base/$new"
fi
[[ -d $git ]] || git init -q --bare "$git"
for tag in "$old" "$new"; do
  [[ -d $base/$tag ]] && continue
  echo "fetching $tag from $source" >&2
  git -C "$git" fetch -q --depth 1 "$source" "refs/tags/$tag:refs/tags/$tag" ||
    die "cannot fetch tag $tag from $source"
  rm -rf "$base/$tag.part"
  mkdir -p "$base/$tag.part"
  git -C "$git" archive "refs/tags/$tag" | tar -x -C "$base/$tag.part"
  mv "$base/$tag.part" "$base/$tag"
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$base"

# One run with output and messages kept; prints "lines-out lines-err status".
counted() {
  local status=0
  "$@" >"$scratch/out" 2>"$scratch/err" || status=$?
  echo "$(wc -l <"$scratch/out") $(wc -l <"$scratch/err") $status"
}

# One timed run; prints "wall cpu" in seconds, to the millisecond (the
# shell's own timer: GNU time rounds to hundredths, a tenth of a run here).
timed() {
  local TIMEFORMAT='%3R %3U %3S'
  { time "$@" >/dev/null 2>&1; } 2>"$scratch/t" || true
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$scratch/t"
}

median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
    END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

names=("diff -r" "skein -r" "skein -r -j 1")
prog() { # index -> the command in the array `run`
  case $1 in
  0) run=(diff -r) ;;
  1) run=("$skein" -r) ;;
  2) run=("$skein" -r -j 1) ;;
  esac
}

declare -A walls cpus shape
for p in 0 1 2; do
  prog "$p"
  shape[$p]=$(counted "${run[@]}" "$old" "$new")
done
for ((r = 1; r <= runs; r++)); do
  for p in 0 1 2; do
    echo "run $r/$runs: ${names[p]}" >&2
    prog "$p"
    read -r w c < <(timed "${run[@]}" "$old" "$new")
    walls[$p]+="$w "
    cpus[$p]+="$c "
  done
done

files() { find "$1" -type f | wc -l; }
bytes() { du -sb "$1" | cut -f1; }
cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')
echo "### skein -r and diff -r on two checkouts"
echo
echo "$source, $old ($(files "$old") files, $(bytes "$old") bytes) against" \
  "$new ($(files "$new") files, $(bytes "$new") bytes);" \
  "$($skein --version | head -n1), $(diff --version | head -n1);" \
  "${cpu:-unknown CPU}, $(nproc) cores; median of $runs run(s), output to" \
  "/dev/null, every file in the page cache."
echo
echo "| program | wall s | cpu s | wall / diff | status | stdout lines | stderr lines |"
echo "|---|---:|---:|---:|---:|---:|---:|"
read -ra dw <<<"${walls[0]}"
dmed=$(median "${dw[@]}")
for p in 0 1 2; do
  read -ra w <<<"${walls[$p]}"
  read -ra c <<<"${cpus[$p]}"
  read -r lo le st <<<"${shape[$p]}"
  wm=$(median "${w[@]}")
  cm=$(median "${c[@]}")
  ratio=$(awk -v a="$wm" -v b="$dmed" 'BEGIN {
    if (b == 0) print "-"; else printf "%.2fx", a / b }')
  echo "| ${names[p]} | $wm | $cm | $ratio | $st | $lo | $le |"
done
