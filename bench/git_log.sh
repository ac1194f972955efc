#!/usr/bin/env bash
# Times `git log -p --ext-diff` through skein-git against the same command
# with an external diff program that exits at once (`true`), so that what
# remains is what skein-git and skein add to git's own work, and prints the
# result as a Markdown table.
#
#   bench/git_log.sh [--repo URL] [--commits N] [--runs R]
#                    [--skein-git PATH] [--dir DIR]
#
# The repository (default openhwgroup/cv32e40p, a RISC-V core: SystemVerilog
# beside documents, scripts and Tcl) is cloned bare, once, into DIR
# (default ${TMPDIR:-/tmp}/skein-gitlog); --repo takes anything git clones
# from, a local clone too. The N newest commits (default 300) are listed,
# output to /dev/null, R times with each program (default 5), after one
# untimed run of each. skein-git is build/skein-git unless given; it
# compares in its own process as the skein beside it does (whose version the
# table names). The table shows the median wall time and processor time
# (user and system, children included), the ratio of the wall times, git's
# exit status and the lines written to standard output and standard error.
# Progress goes to standard error, the table to standard output.
set -euo pipefail

usage() {
  sed -n '2,/^set -euo/{/^#/s/^# \{0,1\}//p}' "$0"
}

die() {
  echo "git_log.sh: $*" >&2
  exit 2
}

repo=$(cd "$(dirname "$0")/.." && pwd)
source=https://github.com/openhwgroup/cv32e40p
commits=300
runs=5
skeinGit=$repo/build/skein-git
dir=${TMPDIR:-/tmp}/skein-gitlog
while (($#)); do
  case $1 in
  -h | --help)
    usage
    exit 0
    ;;
  --repo | --commits | --runs | --skein-git | --dir)
    (($# >= 2)) || die "$1 needs a value"
    case $1 in
    --repo) source=$2 ;;
    --commits) commits=$2 ;;
    --runs) runs=$2 ;;
    --skein-git) skeinGit=$2 ;;
    --dir) dir=$2 ;;
    esac
    shift 2
    ;;
  *) die "unknown argument $1 (try --help)" ;;
  esac
done

[[ $runs =~ ^[1-9][0-9]*$ ]] || die "bad run count $runs"
[[ $commits =~ ^[1-9][0-9]*$ ]] || die "bad commit count $commits"
[[ -x $skeinGit ]] || die "no skein-git at $skeinGit (build first, or give --skein-git)"
skeinGit=$(readlink -f "$skeinGit")
command -v git >/dev/null || die "git is missing (Debian package git)"

# Each source gets its own clone, named by a hash of its address.
key=$(printf '%s' "$source" | sha256sum | cut -c1-12)
clone=$dir/$key.git
if [[ ! -d $clone ]]; then
  echo "cloning $source" >&2
  mkdir -p "$dir"
  git clone -q --bare "$source" "$clone.part" || die "cannot clone $source"
  mv "$clone.part" "$clone"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The command under test, with PROGRAM as git's external diff.
gitLog() { # program
  GIT_EXTERNAL_DIFF=$1 GIT_PAGER=cat git -C "$clone" log -p --ext-diff \
    -"$commits"
}

# One run with output kept; prints "lines-out lines-err status".
counted() {
  local status=0
  gitLog "$1" >"$scratch/out" 2>"$scratch/err" || status=$?
  echo "$(wc -l <"$scratch/out") $(wc -l <"$scratch/err") $status"
}

# One timed run; prints "wall cpu" in seconds.
timed() {
  local TIMEFORMAT='%3R %3U %3S'
  { time gitLog "$1" >/dev/null 2>&1; } 2>"$scratch/t" || true
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$scratch/t"
}

median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
    END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

programs=(true "$skeinGit")
names=(true skein-git)
declare -A walls cpus shape
for p in 0 1; do
  shape[$p]=$(counted "${programs[p]}")
done
for ((r = 1; r <= runs; r++)); do
  for p in 0 1; do
    echo "run $r/$runs: ${names[p]}" >&2
    read -r w c < <(timed "${programs[p]}")
    walls[$p]+="$w "
    cpus[$p]+="$c "
  done
done

# What git hands the external diff: one call per file of each commit.
files=$(git -C "$clone" log --format= --name-only -"$commits" | grep -c .)
cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')
skein=$(dirname "$skeinGit")/skein
echo "### git log -p --ext-diff through skein-git"
echo
echo "$source, the $commits newest commits ($files files changed in them);" \
  "$("$skein" --version | head -n1), $(git --version);" \
  "${cpu:-unknown CPU}, $(nproc) cores; median of $runs run(s), output to" \
  "/dev/null."
echo
echo "| external diff | wall s | cpu s | wall / true | status | stdout lines | stderr lines |"
echo "|---|---:|---:|---:|---:|---:|---:|"
read -ra tw <<<"${walls[0]}"
tmed=$(median "${tw[@]}")
for p in 0 1; do
  read -ra w <<<"${walls[$p]}"
  read -ra c <<<"${cpus[$p]}"
  read -r lo le st <<<"${shape[$p]}"
  wm=$(median "${w[@]}")
  cm=$(median "${c[@]}")
  ratio=$(awk -v a="$wm" -v b="$tmed" 'BEGIN {
    if (b == 0) print "-"; else printf "%.2fx", a / b }')
  echo "| ${names[p]} | $wm | $cm | $ratio | $st | $lo | $le |"
done
