#!/bin/sh
# Real hand-written RTL (tests/data/rtl_real, copied from Debian packages)
# under --rtl: every file passes the checks, every plainly damaged copy of it
# is caught, and a copy with only its white space changed compares identical.
#   rtl_real_test.sh SKEIN
set -u
skein=$1
here=$(cd "$(dirname "$0")" && pwd)
data=$here/data/rtl_real
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fails=0

fail() {
  echo "FAIL $*"
  fails=$((fails + 1))
}

find "$data" -type f \( -name '*.v' -o -name '*.sv' -o -name '*.vh' \) |
  LC_ALL=C sort >"$tmp/files"
[ -s "$tmp/files" ] || fail "no files in $data"

while IFS= read -r f; do
  name=${f#"$data"/}
  status=0
  "$skein" --rtl --check "$f" "$f" >"$tmp/out" 2>"$tmp/err" </dev/null ||
    status=$?
  if [ "$status" -ne 0 ] || [ -s "$tmp/out" ] || [ -s "$tmp/err" ]; then
    fail "$name: --rtl --check: exit status $status"
    sed 's/^/  /' "$tmp/out" "$tmp/err"
  else
    echo "ok   $name passes --rtl --check"
  fi

  # The re-spaced copy must differ in bytes, or the comparison proves
  # nothing.
  copy=$tmp/respaced/$name
  mkdir -p "$(dirname "$copy")"
  if ! python3 "$here/rtl/mutate.py" respace "$f" >"$copy"; then
    fail "$name: mutate.py respace failed"
    continue
  fi
  if cmp -s "$f" "$copy"; then
    fail "$name: re-spacing changed nothing"
    continue
  fi
  status=0
  "$skein" --rtl "$f" "$copy" >"$tmp/out" 2>"$tmp/err" </dev/null || status=$?
  if [ "$status" -ne 0 ] || [ -s "$tmp/out" ] || [ -s "$tmp/err" ]; then
    fail "$name: re-spaced copy compares with exit status $status"
    head -n 20 "$tmp/out" "$tmp/err" | sed 's/^/  /'
  else
    echo "ok   $name re-spaced compares identical"
  fi
done <"$tmp/files"

status=0
bash "$here/rtl/damage.sh" "$skein" "$data" -- --rtl >"$tmp/damage" 2>&1 ||
  status=$?
sed 's/^/  /' "$tmp/damage"
if [ "$status" -ne 0 ]; then
  fail "damage.sh --rtl: exit status $status"
else
  echo "ok   every damaged copy caught"
fi

if [ "$fails" -ne 0 ]; then
  echo "$fails failed"
  exit 1
fi
