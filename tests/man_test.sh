#!/bin/sh
# Checks the generated manual page.
#   man_test.sh options SKEIN PAGE  the page's option list names exactly the
#                                   options skein --help names
#   man_test.sh render PAGE         man renders the page without a warning
#                                   (skipped, status 77, where man is absent)
set -eu

# Option names from option tags on standard input, one tag a line
# ("-W N, --width=N" gives -W and --width), sorted and unique.
names() {
  tr ',' ' ' | tr ' ' '\n' |
    sed -n 's/^\(--\{0,1\}[A-Za-z][-A-Za-z]*\).*/\1/p' | LC_ALL=C sort -u
}

case $1 in
options)
  skein=$2 page=$3
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  # In --help an option line starts with white space and a dash, and the
  # description starts after the first gap of two or more spaces.
  "$skein" --help | sed -n 's/^ \{1,\}\(-.*\)/\1/p' | sed 's/  .*//' |
    names >"$tmp/help"
  # help2man makes each option line a .TP tag in bold; other .TP tags on the
  # page (exit codes, messages) do not start with a dash.
  awk 'prev == ".TP" && /^\\fB\\-/ { print } { prev = $0 }' "$page" |
    sed 's/\\-/-/g; s/\\f[A-Z]//g; s/\\[,/]//g' | names >"$tmp/page"
  if [ ! -s "$tmp/help" ]; then
    echo "no options found in $skein --help" >&2
    exit 1
  fi
  if ! cmp -s "$tmp/help" "$tmp/page"; then
    echo "options only in --help (left) or only in $page (right):" >&2
    LC_ALL=C comm -3 "$tmp/help" "$tmp/page" >&2
    exit 1
  fi
  echo "$(wc -l <"$tmp/help") options on both"
  ;;
render)
  page=$2
  if ! command -v man >/dev/null; then
    echo "man is not installed; not rendering $page"
    exit 77
  fi
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    printf '%s\n' "$warnings" >&2
    exit 1
  fi
  ;;
*)
  echo "usage: man_test.sh options SKEIN PAGE | render PAGE" >&2
  exit 2
  ;;
esac
