#!/usr/bin/env bash
# Our extraction worker beside 7z x, each a process of its own on the same
# file system, in one hyperfine run: a 7z archive (and a zip of the same
# tree) of a few large and many small files, BIG_MIB in all. Prints each
# ratio of our time to 7z's (goal: at most 1.1), for our whole process and
# for the extraction alone, the latter as qmextract measured it inside the
# very runs hyperfine timed.
#
# usage: bench/extract_vs_7z.sh
#   BUILD     the build folder holding bench/qmextract (default build-rel),
#             built with
#               cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_BENCH=ON
#               cmake --build build-rel --target qmextract
#   FOLDER    where the archives and outputs go (default: a temporary folder
#             under $TMPDIR); it decides the file system measured
#   RUNS      timed runs of each command (default 5)
#   BIG_MIB   total size of the tree (default 1024)
#
# The load average is printed first: the machine may be shared.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD:-$root/build-rel}"
qmextract="$build/bench/qmextract"
runs="${RUNS:-5}"
big_mib="${BIG_MIB:-1024}"

bench_name=extract_vs_7z
source "$root/bench/lib.sh"

require_tools hyperfine jq 7z
require_built "$qmextract"

workdir="$(mktemp -d "${FOLDER:-${TMPDIR:-/tmp}}/qm-extract-XXXXXX")"
trap 'rm -rf "$workdir"' EXIT
tree="$workdir/tree"
# Four large files take seven eighths; 2,000 small ones of varied sizes in
# 20 folders the rest. Random bytes: the time goes to writing, not to a
# trivially compressible stream.
large_mib=$((big_mib * 7 / 32))
mkdir -p "$tree/large"
for n in 1 2 3 4; do
  head -c $((large_mib << 20)) /dev/urandom >"$tree/large/f$n.bin"
done
small_total=$(((big_mib << 20) - 4 * (large_mib << 20)))
small_size=$((small_total / 2000))
for folder in $(seq 0 19); do
  mkdir -p "$tree/small/d$folder"
  head -c $((100 * small_size)) /dev/urandom | split -b "$small_size" -a 2 -d - "$tree/small/d$folder/f"
done
(cd "$tree" && 7z a -bd -mx1 "$workdir/t.7z" large small >/dev/null && 7z a -bd -mx1 "$workdir/t.zip" large small >/dev/null)

q() { printf '%q' "$1"; }
ours="$workdir/ours"
peer="$workdir/peer"
# The data of the run before goes to disk first: its write-back would
# otherwise fall into the next run.
printf 'rm -rf %q %q && sync\n' "$ours" "$peer" >"$workdir/fresh"
fresh="bash $(q "$workdir/fresh")"

# Same result first: both extractions equal the tree archived.
for archive in t.7z t.zip; do
  $fresh
  "$qmextract" "$workdir/$archive" "$ours"
  7z x -bd -y -o"$peer" "$workdir/$archive" >/dev/null
  diff -r "$tree" "$ours" >/dev/null || die "our extraction of $archive differs from the tree"
  diff -r "$peer" "$ours" >/dev/null || die "our extraction of $archive differs from 7z's"
done

print_machine "$workdir"
cases=()
for archive in t.7z t.zip; do
  cases+=(
    -n "7z x $archive" --prepare "$fresh" "7z x -bd -y -o$(q "$peer") $(q "$workdir/$archive")"
    -n "qmextract $archive" --prepare "$fresh"
    "$(q "$qmextract") --times $(q "$workdir/$archive.times") $(q "$workdir/$archive") $(q "$ours")"
  )
done
json="$workdir/times.json"
hyperfine -N --warmup 1 --runs "$runs" --export-json "$json" "${cases[@]}" >&2

echo
print_pair_ratios "$json"

# The same runs, timed inside our process from the worker's start to its
# end: what a running file manager pays, without a Qt program's start-up
# (the application object, the 7-Zip library, the archive's listing).
echo
index=0
for archive in t.7z t.zip; do
  print_inner_ratio "worker: $archive" "$(mean_of_last "$workdir/$archive.times" "$runs")" \
    "$(mean_ms "$json" $((index + 1)))" "$(mean_ms "$json" "$index")"
  index=$((index + 2))
done

# The system calls of one extraction each, by kind where they differ: every
# call is time the kernel spends for the same files.
if command -v strace >/dev/null; then
  echo
  count_calls() {
    $fresh
    strace -f -c -o "$workdir/calls" "$@" >/dev/null
    awk '$NF != "total" && $4 ~ /^[0-9]+$/ { print $NF, $4 }' "$workdir/calls" | sort
  }
  for archive in t.7z t.zip; do
    count_calls "$qmextract" "$workdir/$archive" "$ours" >"$workdir/ours.calls"
    count_calls 7z x -bd -y -o"$peer" "$workdir/$archive" >"$workdir/peer.calls"
    printf 'system calls, %s: ours %d, 7z x %d\n' "$archive" \
      "$(awk '{ s += $2 } END { print s }' "$workdir/ours.calls")" \
      "$(awk '{ s += $2 } END { print s }' "$workdir/peer.calls")"
    join -a1 -a2 -e0 -o 0,1.2,2.2 "$workdir/ours.calls" "$workdir/peer.calls" |
      awk '$2 != $3 { printf "  %-20s ours %7d  7z x %7d\n", $1, $2, $3 }'
  done
fi
