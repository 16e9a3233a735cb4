#!/usr/bin/env bash
# The panels' search engine (qmsearch) side by side with the tools a user
# would reach for instead, in hyperfine runs over trees in the page cache:
#   - a name search over 200,000 files in 2,100 folders against
#     `find -name` (and `find -iname`, which ignores case as we do, and
#     once more reading the size and times of each match, as we do);
#   - a phrase search over 1 GiB of text in 4,096 files against `grep -rlF`
#     (case-sensitive) and `grep -rliF` (ignoring case), for an ASCII phrase
#     and for one with letters beyond ASCII.
# Goal: no slower than either. Each line gives our time over the peer's for
# the whole process, then for the search alone as qmsearch times it (what a
# running file manager pays: no process start). Last, how long content
# searches take to end once aborted (goal: within 100 ms).
#
# usage: bench/search_vs_find_grep.sh
#   BUILD   the build folder (default build); it needs bench/qmsearch
#           (-DQM_BUILD_BENCH=ON)
#   DIR     where the trees are made (default: a temporary folder); kept
#           when given, and reused when they are there
#   RUNS    timed runs of each command (default 10)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD:-$root/build}"
ours="$build/bench/qmsearch"
runs="${RUNS:-10}"

bench_name=search_vs_find_grep
source "$root/bench/lib.sh"

require_tools hyperfine jq find grep
require_built "$ours"

export LC_ALL=en_US.UTF-8
workdir="$(mktemp -d)"
trap 'rm -rf "$workdir"' EXIT
data="${DIR:-$workdir}"
names="$data/names"
texts="$data/texts"
[[ -d "$names" ]] || "$ours" make-names "$names"
[[ -d "$texts" ]] || "$ours" make-texts "$texts"

print_machine "$data"
echo "names: $(find "$names" -type f | wc -l) files; texts: $(du -sh "$texts" | cut -f1)"
json="$workdir/times.json"
times="$workdir/inner"
mkdir -p "$times"
q() { printf '%q' "$1"; }

# Pairs of (peer, ours); each of ours appends its own search time to a file
# of its own.
pairs=()
pair() {
  local label="$1" peer="$2" args="$3"
  pairs+=(-n "$label: peer" "$peer" -n "$label: quillenmark" "$(q "$ours") $args --times $(q "$times/$label")")
}
ascii='Quillen needle phrase'
nonascii='Straßenbahn nach Zürich'
pair "name *7.txt, find -name" "find $(q "$names") -name '*7.txt'" "names $(q "$names") '*7.txt'"
pair "name *.jpg, find -iname" "find $(q "$names") -iname '*.jpg'" "names $(q "$names") '*.jpg'"
# Each match's size and times are read, as ours reads them for the list.
pair "name *.jpg, find -iname -printf" "find $(q "$names") -iname '*.jpg' -printf '%p %s %T@ %A@\\n'" \
  "names $(q "$names") '*.jpg'"
pair "ascii, grep -rlF" "grep -rlF $(q "$ascii") $(q "$texts")" "content $(q "$texts") $(q "$ascii")"
pair "ascii, grep -rliF" "grep -rliF $(q "QUILLEN needle PHRASE") $(q "$texts")" \
  "content $(q "$texts") $(q "QUILLEN needle PHRASE") -i"
pair "non-ascii, grep -rlF" "grep -rlF $(q "$nonascii") $(q "$texts")" "content $(q "$texts") $(q "$nonascii")"
pair "non-ascii, grep -rliF" "grep -rliF $(q "straßenbahn NACH ZÜRICH") $(q "$texts")" \
  "content $(q "$texts") $(q "straßenbahn NACH ZÜRICH") -i"

# Both sides must find the same files before they are timed.
check() {
  local label="$1" peer="$2" ours_args="$3"
  if ! diff <(eval "$peer" | sort) <(eval "$(q "$ours") $ours_args" | sort) >/dev/null; then
    die "$label: quillenmark and its peer found different files"
  fi
}
check "name *7.txt" "find $(q "$names") -name '*7.txt' -type f" "names $(q "$names") '*7.txt'"
check "ascii -i" "grep -rliF $(q "QUILLEN needle PHRASE") $(q "$texts")" \
  "content $(q "$texts") $(q "QUILLEN needle PHRASE") -i"
check "non-ascii -i" "grep -rliF $(q "straßenbahn NACH ZÜRICH") $(q "$texts")" \
  "content $(q "$texts") $(q "straßenbahn NACH ZÜRICH") -i"

hyperfine -N --warmup 2 --runs "$runs" --export-json "$json" "${pairs[@]}" >/dev/null
echo
echo "whole process:"
print_pair_ratios "$json"
echo
echo "the search alone (ours as timed inside qmsearch, the peer's whole process):"
jq -r '.results as $r | range(0; $r | length; 2) as $i
  | [$r[$i + 1].command, ($r[$i + 1].mean * 1000 | round), ($r[$i].mean * 1000 | round)] | @tsv' "$json" |
  while IFS=$'\t' read -r name process_ms peer_ms; do
    label="${name%: quillenmark}"
    print_inner_ratio "$label" "$(mean_of_last "$times/$label" "$runs")" "$process_ms" "$peer_ms"
  done
echo
"$ours" abort "$texts" "$ascii"
