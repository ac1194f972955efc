#!/usr/bin/env bash
# Damages valid files in plain ways and counts how many of the damaged
# copies skein's structural checks catch.
#
#   tests/rtl/damage.sh SKEIN DIR-or-FILE... [-- OPTION...]
#
# A DIR stands for every .v, .sv, .vh and .svh file under it. Each file that
# `skein OPTIONS --check FILE` passes (exit 0, no output) gets the damaged
# copies that mutate.py makes: BRACKETS (environment, default 6) copies with
# one bracket removed, one with a stray 'endmodule' after the first, one
# without the last 'endmodule' (the last two only for files that hold a
# module). A file skein already flags is skipped and counted. A copy counts
# as caught when `skein OPTIONS --check COPY` exits 1 with at least one
# warning.
#
# Prints the options, the files checked and skipped (each skipped file
# named), per kind of damage the copies made and caught, and one line per
# copy not caught: file, kind, position. Exits 0 when every copy was caught,
# 1 when some was not, 2 on trouble (no usable file, a skein run with status
# 2 on a copy, mutate.py failing).
set -uo pipefail

if (($# < 2)); then
  echo "usage: damage.sh SKEIN DIR-or-FILE... [-- OPTION...]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
skein=$(realpath "$1")
shift
inputs=()
while (($# > 0)) && [[ $1 != -- ]]; do
  inputs+=("$1")
  shift
done
(($# > 0)) && shift
opts=("$@")
nbrackets=${BRACKETS:-6}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

files=()
for x in "${inputs[@]}"; do
  if [[ -d $x ]]; then
    mapfile -t -O "${#files[@]}" files < <(find "$x" -type f \
      \( -name '*.v' -o -name '*.sv' -o -name '*.vh' -o -name '*.svh' \) | LC_ALL=C sort)
  elif [[ -f $x ]]; then
    files+=("$x")
  else
    echo "damage.sh: $x: no such file or folder" >&2
    exit 2
  fi
done

# check FILE: 0 when skein passes it, 1 when it reports findings (exit 1
# with a warning), 2 for anything else.
check() {
  local s
  "$skein" "${opts[@]}" --check "$1" </dev/null >"$tmp/out" 2>"$tmp/err"
  s=$?
  if ((s == 0)) && [[ ! -s $tmp/out && ! -s $tmp/err ]]; then
    return 0
  fi
  if ((s == 1)) && grep -q '^skein: warning: ' "$tmp/err"; then
    return 1
  fi
  return 2
}

kinds=(bracket stray-endmodule missing-endmodule)
declare -A made=() caught=()
nchecked=0 trouble=0
skipped=() missed=()
for f in "${files[@]}"; do
  check "$f"
  case $? in
  0) ;;
  1)
    skipped+=("$f")
    continue
    ;;
  *)
    skipped+=("$f (status 2: $(head -n 1 "$tmp/err"))")
    continue
    ;;
  esac
  nchecked=$((nchecked + 1))
  rm -rf "$tmp/copies"
  if ! python3 "$here/mutate.py" damage "$f" "$tmp/copies" "$nbrackets" >"$tmp/list"; then
    echo "damage.sh: mutate.py failed on $f" >&2
    trouble=1
    continue
  fi
  while IFS=$'\t' read -r n kind where; do
    made[$kind]=$((${made[$kind]:-0} + 1))
    check "$tmp/copies/$n/$(basename "$f")"
    case $? in
    1) caught[$kind]=$((${caught[$kind]:-0} + 1)) ;;
    0) missed+=("$f	$kind	$where") ;;
    *)
      missed+=("$f	$kind	$where	(status 2: $(head -n 1 "$tmp/err"))")
      trouble=1
      ;;
    esac
  done <"$tmp/list"
done

echo "skein options: ${opts[*]:-(none)}"
echo "files checked: $nchecked"
echo "files skipped (skein already flags them): ${#skipped[@]}"
for f in "${skipped[@]}"; do
  echo "  $f"
done
for kind in "${kinds[@]}"; do
  echo "$kind: ${made[$kind]:-0} copies made, ${caught[$kind]:-0} caught"
done
echo "copies not caught: ${#missed[@]}"
for m in "${missed[@]}"; do
  echo "  $m"
done
if ((trouble || nchecked == 0)); then
  exit 2
fi
((${#missed[@]} == 0))
