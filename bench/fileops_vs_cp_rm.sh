#!/usr/bin/env bash
# Our copy engine beside cp -a and rm -rf on the same file system, each a
# process of its own, in one hyperfine run: copying a tree of 10,000 files
# of 4 KiB (100 folders of 100), deleting that tree, and copying one 1 GiB
# file. Prints each ratio of our time to the peer's (goal: at most 1), for
# our whole process and for the operation alone, the latter as qmfileop
# measured it inside the very runs hyperfine timed.
#
# usage: bench/fileops_vs_cp_rm.sh
#   BUILD     the build folder holding bench/qmfileop (default build-rel),
#             built with
#               cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_BENCH=ON
#               cmake --build build-rel --target qmfileop
#   FOLDER    where the fixtures go (default: a temporary folder under
#             $TMPDIR); it decides the file system measured
#   RUNS      timed runs of each command (default 10)
#   BIG_MIB   size of the big file (default 1024; 0 leaves that case out)
#   BASE      another build folder (say main's) whose qmfileop is timed in
#             the same run, each case beside ours: on a loaded machine the
#             fair comparison of two versions
#
# The load average is printed first: the machine may be shared.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD:-$root/build-rel}"
qmfileop="$build/bench/qmfileop"
runs="${RUNS:-10}"
big_mib="${BIG_MIB:-1024}"

bench_name=fileops_vs_cp_rm
source "$root/bench/lib.sh"

require_tools hyperfine jq
require_built "$qmfileop"
base_qmfileop="${BASE:+$BASE/bench/qmfileop}"
[[ -z "$base_qmfileop" ]] || require_built "$base_qmfileop"

workdir="$(mktemp -d "${FOLDER:-${TMPDIR:-/tmp}}/qm-fileops-XXXXXX")"
trap 'rm -rf "$workdir"' EXIT
tree="$workdir/tree"
for folder in $(seq 0 99); do
  mkdir -p "$tree/d$folder"
  head -c $((100 * 4096)) /dev/urandom | split -b 4096 -a 2 -d - "$tree/d$folder/f"
done
big="$workdir/big.bin"
[[ "$big_mib" -gt 0 ]] && head -c $((big_mib << 20)) /dev/urandom >"$big"

q() { printf '%q' "$1"; }
target="$workdir/target"
copy="$workdir/copy"
# Each timed run starts from an empty target folder, or a fresh copy of the
# tree to delete, with the data of the run before on disk (its write-back
# would otherwise fall into the next run); hyperfine runs commands without a
# shell, so these are scripts.
printf 'rm -rf %q && mkdir %q && sync\n' "$target" "$target" >"$workdir/fresh-target"
printf 'rm -rf %q && cp -a %q %q && sync\n' "$copy" "$tree" "$copy" >"$workdir/fresh-copy"
fresh_target="bash $(q "$workdir/fresh-target")"
fresh_copy="bash $(q "$workdir/fresh-copy")"

# Same result first: the copied tree equals the source, and deleting leaves nothing.
$fresh_target
"$qmfileop" copy "$tree" "$target" >/dev/null
diff -r "$tree" "$target/tree" >/dev/null || die "the copied tree differs from its source"
$fresh_copy
"$qmfileop" delete "$copy" >/dev/null
[[ ! -e "$copy" ]] || die "the deleted tree is still there"

print_machine "$workdir"
times_file() { printf '%s/%s.times' "$workdir" "$1"; }
ours() { # TIMES-NAME QMFILEOP-ARGUMENTS...: our command line
  local name="$1"
  shift
  printf '%q --times %q' "$qmfileop" "$(times_file "$name")"
  printf ' %q' "$@"
}
cases=(
  -n "cp -a tree" --prepare "$fresh_target" "cp -a $(q "$tree") $(q "$target")"
  -n "qmfileop copy tree" --prepare "$fresh_target" "$(ours copy-tree copy "$tree" "$target")"
  -n "rm -rf tree" --prepare "$fresh_copy" "rm -rf $(q "$copy")"
  -n "qmfileop delete tree" --prepare "$fresh_copy" "$(ours delete-tree delete "$copy")"
)
if [[ "$big_mib" -gt 0 ]]; then
  cases+=(
    -n "cp -a big file" --prepare "$fresh_target" "cp -a $(q "$big") $(q "$target")"
    -n "qmfileop copy big file" --prepare "$fresh_target" "$(ours copy-big copy "$big" "$target")"
  )
fi
pairs=$((${#cases[@]} / 10))
if [[ -n "$base_qmfileop" ]]; then
  cases+=(
    -n "base copy tree" --prepare "$fresh_target" "$(printf '%q copy %q %q' "$base_qmfileop" "$tree" "$target")"
    -n "base delete tree" --prepare "$fresh_copy" "$(printf '%q delete %q' "$base_qmfileop" "$copy")"
  )
  [[ "$big_mib" -gt 0 ]] &&
    cases+=(-n "base copy big file" --prepare "$fresh_target"
      "$(printf '%q copy %q %q' "$base_qmfileop" "$big" "$target")")
fi
all_json="$workdir/all-times.json"
hyperfine -N --warmup 1 --runs "$runs" --export-json "$all_json" "${cases[@]}" >&2
json="$workdir/times.json"
jq --argjson n $((pairs * 2)) '.results |= .[0:$n]' "$all_json" >"$json"

echo
print_pair_ratios "$json"
if [[ -n "$base_qmfileop" ]]; then
  echo
  for ((i = 0; i < pairs; i++)); do
    ours_ms="$(mean_ms "$all_json" $((2 * i + 1)))"
    base_ms="$(mean_ms "$all_json" $((2 * pairs + i)))"
    awk -v n="$(jq -r --argjson i $((2 * i + 1)) '.results[$i].command' "$all_json")" -v o="$ours_ms" -v b="$base_ms" \
      'BEGIN { printf "%-24s %7d ms   base %7d ms   ratio %5.2f\n", n, o, b, o / b }'
  done
fi

# The same runs, timed inside our process: what a running file manager
# pays, without the start-up and exit of a program linked with Qt.
echo
inner() { # NAME TIMES-NAME PEER-INDEX
  print_inner_ratio "$1" "$(mean_of_last "$(times_file "$2")" "$runs")" "$(mean_ms "$json" $(($3 + 1)))" \
    "$(mean_ms "$json" "$3")"
}
inner "operation: copy tree" copy-tree 0
inner "operation: delete tree" delete-tree 2
if [[ "$big_mib" -gt 0 ]]; then
  inner "operation: copy big file" copy-big 4
fi
