#!/bin/sh
# Checks what users get from a build.
#   install_test.sh install BUILD VERSION   `cmake --install` into a scratch
#       prefix gives bin/skein, bin/skein-git and the manual page; the
#       installed skein runs, and the installed skein-git finds it
#   install_test.sh deb BUILD               cpack makes a Debian package
#       that holds the same files and the copyright file and depends on
#       libutf8proc
#   install_test.sh lintian BUILD           lintian finds no error in that
#       package (skipped, status 77, where lintian is absent)
set -u
build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fails=0

fail() {
  echo "FAIL $*"
  fails=$((fails + 1))
}

# Packs the build into $tmp; sets deb to the package, empty if none was made.
pack() {
  deb=
  "${CPACK:-cpack}" -G DEB -B "$tmp" --config "$build/CPackConfig.cmake" >"$tmp/log" 2>&1 ||
    fail "cpack: $(cat "$tmp/log")"
  set -- "$tmp"/skein_*.deb
  if [ -f "$1" ]; then
    deb=$1
  else
    fail "no package made"
  fi
}

case $1 in
install)
  version=$3
  prefix=$tmp/prefix
  "${CMAKE:-cmake}" --install "$build" --prefix "$prefix" >"$tmp/log" 2>&1 ||
    fail "cmake --install: $(cat "$tmp/log")"
  for f in bin/skein bin/skein-git share/man/man1/skein.1.gz; do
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
  pack
  if [ -n "$deb" ]; then
    dpkg-deb -c "$deb" | awk '{ print $6 }' >"$tmp/files"
    for f in ./usr/bin/skein ./usr/bin/skein-git \
      ./usr/share/man/man1/skein.1.gz ./usr/share/man/man1/skein-git.1.gz \
      ./usr/share/doc/skein/copyright; do
      grep -qx "$f" "$tmp/files" || fail "package lacks $f"
    done
    depends=$(dpkg-deb -f "$deb" Depends)
    case $depends in
    *libutf8proc*) ;;
    *) fail "Depends: '$depends' does not name libutf8proc" ;;
    esac
    [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no Maintainer"
    echo "$(basename "$deb"): Depends: $depends"
  fi
  ;;
lintian)
  if ! command -v lintian >/dev/null; then
    echo "lintian is not installed; not checking the package"
    exit 77
  fi
  pack
  if [ -n "$deb" ]; then
    # Warnings are printed but pass; only an error fails.
    lintian --fail-on error "$deb" || fail "lintian finds errors in $(basename "$deb")"
  fi
  ;;
*)
  echo "usage: install_test.sh install BUILD VERSION | deb BUILD | lintian BUILD" >&2
  exit 2
  ;;
esac

[ $fails -eq 0 ]
