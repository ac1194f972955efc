#!/usr/bin/env bash
# Times `skein --ignore-order` against the ordinary comparison `skein` on
# pairs of files and prints a Markdown table.
#
#   bench/order.sh [--runs N] [--skein PATH] BASE OTHER...
#
# Each OTHER is compared with BASE (for instance the generated netlists of
# bench/compare.sh: base.v against reorder.v, local.v, ...). The two
# commands run in turn, N times each (default 5), output to /dev/null; the
# table shows for each the median wall time, user time and peak resident
# memory that GNU time reports, and the ratio of --ignore-order to the
# ordinary comparison. Alternating the two keeps a load that changes during
# the runs from favouring either. Progress goes to standard error.
set -euo pipefail

usage() {
  sed -n '2,/^set -euo/{/^#/s/^# \{0,1\}//p}' "$0"
}

die() {
  echo "order.sh: $*" >&2
  exit 2
}

repo=$(cd "$(dirname "$0")/.." && pwd)
runs=5
skein=$repo/build/skein
while (($#)); do
  case $1 in
  -h | --help)
    usage
    exit 0
    ;;
  --runs | --skein)
    (($# >= 2)) || die "$1 needs a value"
    [[ $1 == --runs ]] && runs=$2 || skein=$2
    shift 2
    ;;
  -*) die "unknown option $1" ;;
  *) break ;;
  esac
done
(($# >= 2)) || die "give a base file and at least one other (see --help)"
[[ -x $skein ]] || die "no skein at $skein (build it first, or give --skein)"
[[ -x /usr/bin/time ]] ||
  die "/usr/bin/time is missing (Debian package time; ./build.sh installs it)"
base=$1
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

ratio() { # numerator denominator -> "0.95", or "-" when the second is 0
  awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "-"; else printf "%.2f", a / b }'
}

median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
    END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "| base vs | skein | user | MB | --ignore-order | user | MB | wall ratio | user ratio |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
for other in "$@"; do
  declare -a wall=() user=() mem=()
  for ((r = 1; r <= runs; r++)); do
    for p in 0 1; do
      echo "$(basename "$other") run $r/$runs: ${p/1/--ignore-order}" >&2
      args=()
      ((p == 1)) && args=(--ignore-order)
      status=0
      /usr/bin/time -f '%e %U %M' -o "$scratch/t" \
        "$skein" "${args[@]}" "$base" "$other" >/dev/null || status=$?
      ((status <= 1)) || die "skein failed ($status) on $other"
      # A status other than 0 puts a line of its own before the figures.
      read -r w u m < <(tail -n1 "$scratch/t")
      wall[p]+="$w " user[p]+="$u " mem[p]+="$m "
    done
  done
  row="| $(basename "$other")"
  for p in 0 1; do
    read -ra w <<<"${wall[p]}"
    read -ra u <<<"${user[p]}"
    read -ra m <<<"${mem[p]}"
    mw[p]=$(median "${w[@]}") mu[p]=$(median "${u[@]}")
    row+=" | ${mw[p]} s | ${mu[p]} s | $(awk -v k="$(median "${m[@]}")" \
      'BEGIN { printf "%.0f", k / 1024 }')"
  done
  row+=" | $(ratio "${mw[1]}" "${mw[0]}") | $(ratio "${mu[1]}" "${mu[0]}") |"
  echo "$row"
done
