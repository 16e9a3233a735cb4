#!/usr/bin/env bash
# 100,000 search results streamed into a panel's list (bench/qmsearchpanel:
# from the search button to the last row shown), against `find` writing the
# same names to a file; each run's peak resident memory from GNU time.
#
# usage: bench/search_panel_vs_find.sh
#   BUILD   the build folder (default build); it needs bench/qmsearchpanel
#           (-DQM_BUILD_BENCH=ON)
#   DIR     where the tree is made (default: a temporary folder); kept when
#           given, and reused when it is there
#   RUNS    runs of each (default 5)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD:-$root/build}"
ours="$build/bench/qmsearchpanel"
runs="${RUNS:-5}"

bench_name=search_panel_vs_find
source "$root/bench/lib.sh"

require_tools find /usr/bin/time
require_built "$ours"

workdir="$(mktemp -d)"
trap 'rm -rf "$workdir"' EXIT
tree="${DIR:-$workdir/tree}"
[[ -d "$tree" ]] || "$ours" make "$tree"

echo "load: $(uptime)"
echo "tree: $(find "$tree" -type f | wc -l) files"
for ((run = 1; run <= runs; run++)); do
  /usr/bin/time -f "find: %e s, peak resident memory %M kB" \
    find "$tree" -type f -name '*.dat' >"$workdir/names" 2>"$workdir/find.err" || true
  cat "$workdir/find.err"
  /usr/bin/time -f "quillenmark process: %e s, peak resident memory %M kB" "$ours" panel "$tree"
done
