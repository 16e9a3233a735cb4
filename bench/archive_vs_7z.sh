#!/usr/bin/env bash
# Our archive creation beside 7z a, each a process of its own on the same
# file system, in one hyperfine run: a 7z and a zip archive of a tree of a
# few large and many small files, BIG_MIB in all, half of it text-like and
# half random. Both sides get the very same properties: the ones the
# create-archive dialog sends by default at level Normal (qmarchive
# --switches). Prints each ratio of our time to 7z's (goal: at most 1.1).
#
# usage: bench/archive_vs_7z.sh
#   BUILD     the build folder holding bench/qmarchive (default build-rel),
#             built with
#               cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_BENCH=ON
#               cmake --build build-rel --target qmarchive
#   FOLDER    where the tree and archives go (default: a temporary folder
#             under $TMPDIR); it decides the file system measured
#   RUNS      timed runs of each command (default 3)
#   BIG_MIB   total size of the tree (default 1024)
#
# The load average is printed first: the machine may be shared.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD:-$root/build-rel}"
qmarchive="$build/bench/qmarchive"
runs="${RUNS:-3}"
big_mib="${BIG_MIB:-1024}"

bench_name=archive_vs_7z
source "$root/bench/lib.sh"

require_tools hyperfine jq 7z
require_built "$qmarchive"

workdir="$(mktemp -d "${FOLDER:-${TMPDIR:-/tmp}}/qm-archive-XXXXXX")"
trap 'rm -rf "$workdir"' EXIT
trap 'exit 1' INT TERM
tree="$workdir/tree"
# Four large files take seven eighths, 2,000 small ones in 20 folders the
# rest. Every other file is text-like (compressible), the others random.
large_mib=$((big_mib * 7 / 32))
mkdir -p "$tree/large"
# The generator stops on the broken pipe once head has enough.
textlike() { (set +o pipefail; seq 1 100000000 | tr '0123456789' 'etaoinshrd' | head -c "$1"); }
for n in 1 2; do
  head -c $((large_mib << 20)) /dev/urandom >"$tree/large/r$n.bin"
  textlike $((large_mib << 20)) >"$tree/large/t$n.txt"
done
small_total=$(((big_mib << 20) - 4 * (large_mib << 20)))
small_size=$((small_total / 2000))
for folder in $(seq 0 19); do
  mkdir -p "$tree/small/d$folder"
  if ((folder % 2)); then
    head -c $((100 * small_size)) /dev/urandom | split -b "$small_size" -a 2 -d - "$tree/small/d$folder/f"
  else
    textlike $((100 * small_size)) | split -b "$small_size" -a 2 -d - "$tree/small/d$folder/f"
  fi
done

q() { printf '%q' "$1"; }
printf 'rm -f %q/*.7z %q/*.zip\n' "$workdir" "$workdir" >"$workdir/fresh"
fresh="bash $(q "$workdir/fresh")"

# Same content first: both archives hold the tree.
for format in 7z zip; do
  $fresh
  "$qmarchive" "$format" "$workdir/ours.$format" "$tree/large" "$tree/small"
  (cd "$tree" && 7z a -bd $("$qmarchive" --switches "$format") "$workdir/peer.$format" large small >/dev/null)
  7z t "$workdir/ours.$format" >/dev/null || die "7z t fails on our $format"
  # Files only: 7z a also stores an entry for every folder.
  files() { 7z l -slt "$1" | grep -E '^(Path|Size|CRC) = ' | sed 1d | paste - - - | grep -v 'CRC = $' | sort; }
  diff <(files "$workdir/ours.$format") <(files "$workdir/peer.$format") >/dev/null ||
    die "our $format holds other files than 7z's"
  printf '%s: ours %s bytes, 7z %s bytes (%s)\n' "$format" "$(stat -c %s "$workdir/ours.$format")" \
    "$(stat -c %s "$workdir/peer.$format")" "$("$qmarchive" --switches "$format")"
done

print_machine "$workdir"
cases=()
for format in 7z zip; do
  cases+=(
    -n "7z a $format" --prepare "$fresh"
    "bash -c $(q "cd $(q "$tree") && 7z a -bd $("$qmarchive" --switches "$format") $(q "$workdir/peer.$format") large small")"
    -n "qmarchive $format" --prepare "$fresh"
    "$(q "$qmarchive") $format $(q "$workdir/ours.$format") $(q "$tree/large") $(q "$tree/small")"
  )
done
json="$workdir/times.json"
hyperfine -N --runs "$runs" --export-json "$json" "${cases[@]}" >&2

echo
print_pair_ratios "$json"
