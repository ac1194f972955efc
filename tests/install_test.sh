#!/bin/sh
# Checks what users get from a build.
#   install_test.sh install BUILD VERSION   `cmake --install` into a scratch
#       prefix gives bin/skein, bin/skein-git and share/man/man1/skein.1; the
#       installed skein runs, and the installed skein-git finds it
#   install_test.sh deb BUILD               cpack makes a Debian package of
#       the same three files that depends on libutf8proc
set -u
build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fails=0

fail() {
  echo "FAIL $*"
  fails=$((fails + 1))
}

case $1 in
install)
  version=$3
  prefix=$tmp/prefix
  "${CMAKE:-cmake}" --install "$build" --prefix "$prefix" >"$tmp/log" 2>&1 ||
    fail "cmake --install: $(cat "$tmp/log")"
  for f in bin/skein bin/skein-git share/man/man1/skein.1; do
    [ -f "$prefix/$f" ] || fail "$f not installed"
  done
  for f in bin/skein bin/skein-git; do
    [ -x "$prefix/$f" ] || fail "$f not executable"
  done
  got=$("$prefix/bin/skein" --version 2>&1) || fail "skein --version failed"
  [ "$got" = "skein $version" ] || fail "skein --version says '$got'"
  # Only the skein beside it can answer: no skein on this PATH.
  printf 'module m;\n  wire a;\nendmodule\n' >"$tmp/a.v"
  printf 'module m;\n  wire b;\nendmodule\n' >"$tmp/b.v"
  got=$(cd "$tmp" && PATH=/usr/bin:/bin "$prefix/bin/skein-git" a.v b.v 2>&1) ||
    fail "installed skein-git failed: $got"
  [ "$(printf '%s\n' "$got" | sed -n 1p)" = "skein -u a.v b.v" ] ||
    fail "installed skein-git printed: $got"
  ;;
deb)
  "${CPACK:-cpack}" -G DEB -B "$tmp" --config "$build/CPackConfig.cmake" >"$tmp/log" 2>&1 ||
    fail "cpack: $(cat "$tmp/log")"
  set -- "$tmp"/skein_*.deb
  if [ ! -f "$1" ]; then
    fail "no package made"
  else
    dpkg-deb -c "$1" | awk '{ print $6 }' >"$tmp/files"
    for f in ./usr/bin/skein ./usr/bin/skein-git ./usr/share/man/man1/skein.1; do
      grep -qx "$f" "$tmp/files" || fail "package lacks $f"
    done
    depends=$(dpkg-deb -f "$1" Depends)
    case $depends in
    *libutf8proc*) ;;
    *) fail "Depends: '$depends' does not name libutf8proc" ;;
    esac
    [ -n "$(dpkg-deb -f "$1" Maintainer)" ] || fail "no Maintainer"
    echo "$(basename "$1"): Depends: $depends"
  fi
  ;;
*)
  echo "usage: install_test.sh install BUILD VERSION | deb BUILD" >&2
  exit 2
  ;;
esac

[ $fails -eq 0 ]
