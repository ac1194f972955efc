#!/usr/bin/env bash
# Times skein against the classic line diff on pairs of generated gate-level
# netlists and prints the result as Markdown tables.
#
#   bench/compare.sh [SIZE] [--runs N] [--skein PATH] [--dir DIR] [--seed N]
#                    [--kinds LIST] [--fresh]
#   bench/compare.sh --tree [--runs N] [--skein PATH] [TREE OPTIONS]
#
# SIZE is the size of each file as skein_netgen takes it (100M, 1G; powers of
# 1024), 100M by default. Each pair is the base netlist against one of four
# second versions (reformat, local, scattered, reorder; see bench/netgen.cc).
# --kinds keeps some of them, as a comma-separated list (local,reorder), so
# that a run at 1G writes and times only the pairs it is about.
# The pairs are kept in DIR (default $SKEIN_COMPARE_DIR, else
# ${TMPDIR:-/tmp}/skein-compare) under a name made of the size, the seed and
# a hash of netgen.cc, so a later run reuses them and a changed generator
# writes new ones. --fresh writes them again anyway.
#
# For each pair, `skein`, `skein -u` and `diff -u` run in turn, all writing to
# /dev/null, N times each (default 3, or $SKEIN_COMPARE_RUNS); the tables show
# the median wall time and the median peak resident memory, as GNU time
# reports them, and the ratios to diff -u. Progress goes to standard error,
# the tables to standard output.
#
# --tree times `skein -r` against `diff -r` on two checkouts of a public RTL
# repository instead: bench/tree.sh, given --runs, --skein and every
# argument after --tree (see bench/tree.sh --help).
set -euo pipefail

usage() {
  sed -n '2,/^set -euo/{/^#/s/^# \{0,1\}//p}' "$0"
}

die() {
  echo "compare.sh: $*" >&2
  exit 2
}

repo=$(cd "$(dirname "$0")/.." && pwd)
size=100M
runs=${SKEIN_COMPARE_RUNS:-3}
skein=$repo/build/skein
dir=${SKEIN_COMPARE_DIR:-${TMPDIR:-/tmp}/skein-compare}
seed=1
wanted=reformat,local,scattered,reorder
fresh=0
while (($#)); do
  case $1 in
  -h | --help)
    usage
    exit 0
    ;;
  --runs | --skein | --dir | --seed | --kinds)
    (($# >= 2)) || die "$1 needs a value"
    case $1 in
    --runs) runs=$2 ;;
    --skein) skein=$2 ;;
    --dir) dir=$2 ;;
    --seed) seed=$2 ;;
    --kinds) wanted=$2 ;;
    esac
    shift 2
    ;;
  --fresh)
    fresh=1
    shift
    ;;
  --tree)
    shift
    exec "$repo/bench/tree.sh" --runs "$runs" --skein "$skein" "$@"
    ;;
  -*) die "unknown option $1 (try --help)" ;;
  *)
    size=$1
    shift
    ;;
  esac
done

[[ $size =~ ^([0-9]+)([kKMG]?)$ ]] || die "bad size $size (like 100M or 1G)"
case ${BASH_REMATCH[2]} in
k | K) bytes=$((BASH_REMATCH[1] << 10)) ;;
M) bytes=$((BASH_REMATCH[1] << 20)) ;;
G) bytes=$((BASH_REMATCH[1] << 30)) ;;
*) bytes=${BASH_REMATCH[1]} ;;
esac
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "bad run count $runs"
[[ $seed =~ ^[0-9]+$ ]] || die "bad seed $seed"
[[ -x $skein ]] || die "no skein at $skein (build it first, or give --skein)"
netgen=${SKEIN_NETGEN:-$(dirname "$skein")/skein_netgen}
[[ -x $netgen ]] || netgen=$repo/build/skein_netgen
[[ -x $netgen ]] || die "no skein_netgen next to $skein nor in build/"
[[ -x /usr/bin/time ]] ||
  die "/usr/bin/time is missing (Debian package time; ./build.sh installs it)"
command -v diff >/dev/null || die "diff is missing (Debian package diffutils)"

kinds=()
IFS=, read -ra listed <<<"$wanted"
for kind in "${listed[@]}"; do
  case $kind in
  reformat | local | scattered | reorder) kinds+=("$kind") ;;
  *) die "unknown kind $kind (reformat, local, scattered, reorder)" ;;
  esac
done
((${#kinds[@]})) || die "no kinds given"
tag=$(sha256sum "$repo/bench/netgen.cc" | cut -c1-12)
pairs=$dir/$size-seed$seed-$tag
mkdir -p "$dir"

# Re-formatting adds about a fifth (one pin per line); the margin covers
# the rest of the estimate.
need=0
for kind in base "${kinds[@]}"; do
  if ((fresh)) || [[ ! -s $pairs/$kind.v ]]; then
    factor=110
    [[ $kind == reformat ]] && factor=135
    need=$((need + bytes * factor / 100))
  fi
done
avail=$(df -B1 --output=avail "$dir" | tail -n1 | tr -d ' ')
if ((need > avail)); then
  die "the pairs need about $((need >> 20)) MB in $dir, but only" \
    "$((avail >> 20)) MB are free there; free some space or point" \
    "SKEIN_COMPARE_DIR (or --dir) elsewhere"
fi
mkdir -p "$pairs"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"; rm -f "$pairs"/*.part' EXIT

declare -A gen
for kind in base "${kinds[@]}"; do
  file=$pairs/$kind.v
  if ((fresh)) || [[ ! -s $file ]]; then
    echo "generating $file" >&2
    /usr/bin/time -f %e -o "$scratch/gen" \
      "$netgen" --size "$size" --seed "$seed" --kind "$kind" >"$file.part"
    mv "$file.part" "$file"
    gen[$kind]="$(tail -n1 "$scratch/gen") s"
  else
    gen[$kind]="cached"
  fi
done

# One timed run; prints "seconds kilobytes status".
timed() {
  local status=0
  /usr/bin/time -f '%e %M' -o "$scratch/t" "$@" >/dev/null 2>"$scratch/err" ||
    status=$?
  echo "$(tail -n1 "$scratch/t") $status"
}

median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
    END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

progs=("skein" "skein -u" "diff -u")
declare -A secs mem bad status
for kind in "${kinds[@]}"; do
  for ((r = 1; r <= runs; r++)); do
    for p in 0 1 2; do
      case $p in
      0) cmd=("$skein") ;;
      1) cmd=("$skein" -u) ;;
      2) cmd=(diff -u) ;;
      esac
      echo "$kind run $r/$runs: ${progs[p]}" >&2
      read -r s k st < <(timed "${cmd[@]}" "$pairs/base.v" "$pairs/$kind.v")
      secs[$kind,$p]+="$s "
      mem[$kind,$p]+="$k "
      status[$kind,$p]=$st
      # 0 and 1 are answers (same, different); anything else is trouble,
      # such as being killed for want of memory.
      if ((st > 1)); then
        bad[$kind,$p]="failed ($st)"
        sed 's/^/  /' "$scratch/err" | head -n5 >&2
      fi
    done
  done
done

cell() { # kind program -> median seconds, or the failure
  local t vals
  [[ -n ${bad[$1,$2]:-} ]] && { echo "${bad[$1,$2]}"; return; }
  read -ra vals <<<"${secs[$1,$2]}"
  t=$(median "${vals[@]}")
  printf '%.2f' "$t"
}
mb() { # kind program -> median megabytes, or the failure
  local vals
  [[ -n ${bad[$1,$2]:-} ]] && { echo "${bad[$1,$2]}"; return; }
  read -ra vals <<<"${mem[$1,$2]}"
  awk -v k="$(median "${vals[@]}")" 'BEGIN { printf "%.0f", k / 1024 }'
}
ratio() { # numerator denominator -> "4.20x", or "-" when either is missing
  awk -v a="$1" -v b="$2" 'BEGIN {
    if (a !~ /^[0-9.]+$/ || b !~ /^[0-9.]+$/ || b == 0) print "-";
    else printf "%.2fx", a / b }'
}

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')
echo "### skein and diff -u on generated netlists of $size"
echo
echo "$($skein --version | head -n1), $(diff --version | head -n1);" \
  "${cpu:-unknown CPU}, $(nproc) cores; median of $runs run(s), output" \
  "to /dev/null; generated with \`skein_netgen --size $size --seed $seed\`."
echo
echo "| file | bytes | lines | written in |"
echo "|---|---:|---:|---:|"
for kind in base "${kinds[@]}"; do
  file=$pairs/$kind.v
  echo "| $kind.v | $(stat -c %s "$file") | $(wc -l <"$file") | ${gen[$kind]} |"
done
echo
echo "Wall time, seconds (skein's exit status: 0 same, 1 different):"
echo
echo "| base vs | skein | skein -u | diff -u | skein / diff | skein -u / diff | skein status |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for kind in "${kinds[@]}"; do
  a=$(cell "$kind" 0) u=$(cell "$kind" 1) d=$(cell "$kind" 2)
  echo "| $kind | $a | $u | $d | $(ratio "$a" "$d") | $(ratio "$u" "$d") |" \
    "${status[$kind,0]} |"
done
echo
echo "Peak resident memory, MB:"
echo
echo "| base vs | skein | skein -u | diff -u | skein / diff | skein -u / diff |"
echo "|---|---:|---:|---:|---:|---:|"
for kind in "${kinds[@]}"; do
  a=$(mb "$kind" 0) u=$(mb "$kind" 1) d=$(mb "$kind" 2)
  echo "| $kind | $a | $u | $d | $(ratio "$a" "$d") | $(ratio "$u" "$d") |"
done
