#!/bin/sh
# skein as help2man should read it. help2man puts all of --help into
# DESCRIPTION and the option groups after it, so the usage line would sit in
# the description and the exit status line would trail the last option. For
# --help this drops the paragraphs that the page states in sections of its own
# (the title line: NAME; usage: SYNOPSIS; exit status: EXIT STATUS) and puts
# an "Options:" heading, which help2man makes the OPTIONS section, before the
# first heading of a group ("layout:"); every other line passes through as it
# is. Any other call runs skein as it is.
#   SKEIN_BIN=SKEIN help.sh --help|--version
set -eu
skein=${SKEIN_BIN:?SKEIN_BIN names the skein to run}
if [ "$*" != --help ]; then
  exec "$skein" "$@"
fi
# Captured first, so that a skein that fails fails here too.
out=$("$skein" --help)
printf '%s\n' "$out" | awk '
  NR == 1 && /^skein [^ ]+ - / { drop = 1 }
  /^usage:/ || /^exit status:/ { drop = 1 }
  drop { if ($0 == "") drop = 0; next }
  !options && /^[a-z][^ ]*( [^ ]+)*:$/ { print "Options:"; print ""; options = 1 }
  { print }
'
