#!/usr/bin/env bash
# Lists the Verilog/SystemVerilog files that installed Debian packages ship
# and runs `skein OPTIONS --check` over each, so that files any machine can
# get with apt-get serve as real-world input.
#
#   tests/rtl/debian_check.sh SKEIN [OPTION...]
#
# PACKAGES (environment, space-separated) names the packages to look in;
# those not installed are skipped with a note on stderr. Prints one line per
# file: package, path, bytes, number of findings, the verdicts of verilator,
# iverilog and yosys (judge.sh; the file's own folder as -I and -y, "-" for
# a tool not installed), then the distinct kinds of message (quoted texts as
# 'X'); after the table one line per package: files, files with findings,
# bytes.
set -uo pipefail
. "$(dirname "$0")/judge.sh"

if (($# < 1)); then
  echo "usage: debian_check.sh SKEIN [OPTION...]" >&2
  exit 2
fi
skein=$(realpath "$1")
shift
opts=("$@")
packages=${PACKAGES:-yosys verilator iverilog gtkwave nextpnr-ice40 nextpnr-generic}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

printf 'package\tpath\tbytes\tfindings\tverilator\ticarus\tyosys\tkinds\n'
summary=()
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    echo "debian_check.sh: $p is not installed, skipped" >&2
    continue
  fi
  nf=0 nhit=0 bytes=0
  while IFS= read -r f; do
    [[ -f $f ]] || continue
    size=$(stat -c %s "$f")
    (cd "$(dirname "$f")" &&
      "$skein" "${opts[@]}" --check "$(basename "$f")" - </dev/null >/dev/null 2>"$tmp/err")
    n=$(grep -c '^skein: warning: ' "$tmp/err")
    kinds=$(sed -nE "s/^skein: warning: [^:]*: line [0-9]+: //p" "$tmp/err" |
      sed -E "s/'[^']*'/'X'/g" | sort -u | paste -sd ';' -)
    d=$(dirname "$f")
    v=- i=- y=-
    have verilator && v=$(judge_verilator "$tmp/log" -I"$d" -y "$d" "$f" </dev/null)
    have iverilog && i=$(judge_icarus "$tmp/log" -I"$d" -y "$d" "$f" </dev/null)
    have yosys && y=$(judge_yosys "$tmp/log" -I"$d" "$f" </dev/null)
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$p" "$f" "$size" "$n" "$v" "$i" "$y" "${kinds:--}"
    nf=$((nf + 1))
    bytes=$((bytes + size))
    ((n > 0)) && nhit=$((nhit + 1))
  done < <(dpkg -L "$p" | grep -E '\.(v|sv|vh|svh)$' | sort)
  summary+=("$p: $nf files, $nhit with findings, $bytes bytes")
done
echo
printf '%s\n' "${summary[@]}"
