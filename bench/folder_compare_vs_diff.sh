#!/usr/bin/env bash
# Two trees of 100,000 files each (a few hundred differing), compared side by
# side in hyperfine runs:
#   - by name, size and date: our comparison against `diff -rq
#     --no-dereference` and `rsync -rn --itemize-changes`;
#   - with content: our comparison against `diff -rq`.
# Ours is qmfoldercmp, the comparison's engine on the command line.
# Goal: no slower than the fastest of the others. The page cache is warm for
# every command (hyperfine's warm-up runs).
#
# usage: bench/folder_compare_vs_diff.sh
#   BUILD   the build folder (default build); it needs bench/qmfoldercmp and
#           bench/bench_folderdiff (-DQM_BUILD_BENCH=ON)
#   RUNS    timed runs of each command (default 10)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD:-$root/build}"
ours="$build/bench/qmfoldercmp"
maker="$build/bench/bench_folderdiff"
runs="${RUNS:-10}"

bench_name=folder_compare_vs_diff
source "$root/bench/lib.sh"

require_tools hyperfine diff rsync
require_built "$ours"
require_built "$maker"

workdir="$(mktemp -d)"
trap 'rm -rf "$workdir"' EXIT
left="$workdir/left"
right="$workdir/right"
"$maker" make "$left" "$right"

print_machine "$workdir"
echo "ours: $("$ours" "$left" "$right")"
echo "ours with content: $("$ours" "$left" "$right" --content)"
# diff and rsync report differences with exit code 1 or list them: both are
# expected, so their status is ignored.
hyperfine --warmup 2 --runs "$runs" -i \
  -n "quillenmark (name, size, date)" "'$ours' '$left' '$right'" \
  -n "diff -rq --no-dereference" "diff -rq --no-dereference '$left' '$right'" \
  -n "rsync -rn --itemize-changes" "rsync -rn --itemize-changes '$left/' '$right/'"
hyperfine --warmup 2 --runs "$runs" -i \
  -n "quillenmark (content)" "'$ours' '$left' '$right' --content" \
  -n "diff -rq" "diff -rq '$left' '$right'"
