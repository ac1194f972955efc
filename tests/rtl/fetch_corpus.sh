#!/usr/bin/env bash
# Lays out the RTL corpus named in corpus.tsv from local git clones, so that
# measure.sh can run skein over real hand-written Verilog/SystemVerilog
# without any of it living in this repository.
#
#   tests/rtl/fetch_corpus.sh [-m MANIFEST] ROOT OUT
#
# ROOT holds one clone (bare or not) per repository of the manifest, found
# as ROOT/NAME, ROOT/OWNER+NAME or ROOT/OWNER+NAME/repo. OUT must not exist
# yet or be empty; afterwards it holds
#   OUT/corpus.tsv                 the manifest with an id column in front
#   OUT/file/ID/BASENAME           a "file" row
#   OUT/pair/ID/a/BASENAME         a "pair" row, the parent's version
#   OUT/pair/ID/b/BASENAME         ... and the commit's version
#   OUT/tree/OWNER+NAME/COMMIT/... every HDL file of the commit of each
#                                  "file" row, for include and library paths
# The id is the row's number in the manifest (header not counted), three
# digits, so results can be matched back to the row.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
manifest=$here/corpus.tsv
if [[ ${1:-} == -m ]]; then
  manifest=$2
  shift 2
fi
if (($# != 2)); then
  echo "usage: fetch_corpus.sh [-m MANIFEST] ROOT OUT" >&2
  exit 2
fi
root=$1
out=$2

if [[ -e $out && -n $(ls -A "$out") ]]; then
  echo "fetch_corpus.sh: $out is not empty" >&2
  exit 2
fi
mkdir -p "$out"

clone_of() {
  local owner=${1%%/*} name=${1#*/} c
  for c in "$root/$name" "$root/$owner+$name" "$root/$owner+$name/repo"; do
    if [[ -d $c ]] && git -C "$c" rev-parse --git-dir >/dev/null 2>&1; then
      echo "$c"
      return 0
    fi
  done
  echo "fetch_corpus.sh: no clone of $1 under $root" >&2
  return 1
}

# Writes COMMIT:PATH of the clone to DEST, creating its folder.
blob() {
  mkdir -p "$(dirname "$3")"
  git -C "$1" show "$2:$4" >"$3"
}

# Every .v/.sv/.vh/.svh of the commit, once per (repository, commit).
tree() {
  local clone=$1 repo=$2 commit=$3
  local dest=$out/tree/${repo/\//+}/$commit
  [[ -d $dest ]] && return 0
  mkdir -p "$dest"
  git -C "$clone" ls-tree -r -z --name-only "$commit" |
    grep -zE '\.(v|sv|vh|svh)$' |
    xargs -0 git -C "$clone" archive --format=tar "$commit" -- |
    tar -x -C "$dest"
}

declare -A clones=()
printf 'id\t' >"$out/corpus.tsv"
head -n 1 "$manifest" >>"$out/corpus.tsv"
n=0
while IFS=$'\t' read -r kind repo old new path licence class; do
  n=$((n + 1))
  id=$(printf '%03d' "$n")
  if [[ -z ${clones[$repo]:-} ]]; then
    clones[$repo]=$(clone_of "$repo")
  fi
  clone=${clones[$repo]}
  base=$(basename "$path")
  case $kind in
  file)
    blob "$clone" "$new" "$out/file/$id/$base" "$path"
    tree "$clone" "$repo" "$new"
    ;;
  pair)
    blob "$clone" "$old" "$out/pair/$id/a/$base" "$path"
    blob "$clone" "$new" "$out/pair/$id/b/$base" "$path"
    ;;
  *)
    echo "fetch_corpus.sh: row $n: unknown kind '$kind'" >&2
    exit 2
    ;;
  esac
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$id" "$kind" "$repo" "$old" \
    "$new" "$path" "$licence" "$class" >>"$out/corpus.tsv"
done < <(tail -n +2 "$manifest")

echo "fetch_corpus.sh: $n rows into $out" >&2
