#!/usr/bin/env bash
# Set-up, build and test in one place, so a fresh machine needs nothing but
# this script: each command first installs whatever Debian packages it needs
# that are missing.
#   ./build.sh example   build skein alone, then compare the example pair in
#                        examples/
#   ./build.sh test      build with -Werror, run every test, then run them
#                        again built with AddressSanitizer and UBSan, then
#                        run each fuzz target (built with clang) for
#                        SKEIN_FUZZ_SECONDS seconds (default 60; 0 skips)
set -euo pipefail
cd "$(dirname "$0")"

# What configuring needs (the test and benchmark libraries included, since
# the build tree declares those targets), then what only the tests need.
build_packages=(g++ cmake make pkg-config libutf8proc-dev libgtest-dev
  libgmock-dev libbenchmark-dev help2man nlohmann-json3-dev)
test_packages=(clang-format patch diffutils time git man-db dpkg-dev lintian
  clang libclang-rt-14-dev python3 python3-jsonschema)

install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null |
      grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]} == 0)) && return 0
  local sudo=""
  [[ $(id -u) == 0 ]] || sudo=sudo
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" </dev/null
}

configure() {
  local dir=$1
  shift
  cmake -S . -B "$dir" "$@" >/dev/null
}

build() {
  configure "$@"
  cmake --build "$1" -j"$(nproc)"
}

case "${1:-}" in
example)
  install_missing "${build_packages[@]}"
  configure build
  cmake --build build -j"$(nproc)" --target skein
  status=0
  ./build/skein examples/fifo_old.v examples/fifo_new.v || status=$?
  # 1 only says the files differ, which is the point of the example.
  ((status <= 1))
  ;;
test)
  install_missing "${build_packages[@]}" "${test_packages[@]}"
  clang-format --dry-run --Werror src/*.h src/*.cc tests/*.cc bench/*.cc \
    fuzz/*.h fuzz/*.cc
  build build -DSKEIN_WERROR=ON
  ctest --test-dir build --output-on-failure -j"$(nproc)"
  build build-sanitize -DSKEIN_WERROR=ON -DSKEIN_SANITIZE=ON -DSKEIN_BENCH=OFF
  ctest --test-dir build-sanitize --output-on-failure -j"$(nproc)"
  # Any finding (crash, sanitizer report, broken property, timeout) fails.
  secs=${SKEIN_FUZZ_SECONDS:-60}
  if ((secs > 0)); then
    fuzz/run.sh "$secs"
  fi
  ;;
*)
  echo "usage: ./build.sh example|test" >&2
  exit 2
  ;;
esac
