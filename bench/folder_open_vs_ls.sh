#!/usr/bin/env bash
# A whole program start on a folder of 100,000 files, side by side in one
# hyperfine run with `ls -l` on the same folder:
#   - quillenmark until its left panel has listed the folder and the window
#     is painted (QM_QUIT_WHEN_LISTED), goal: at most 1.5 times `ls -l`;
#   - quillenmark until its window shows (QM_QUIT_WHEN_SHOWN), on the same
#     folder and on an empty one, goal: under 400 ms whatever the folder.
# The other panel shows an empty folder; settings and runtime folders are
# private to the run; the window is drawn offscreen unless QT_QPA_PLATFORM
# says otherwise.
#
# usage: bench/folder_open_vs_ls.sh
#   BUILD       the build folder (default build); it needs bin/quillenmark
#               and bench/bench_shellfolder (-DQM_BUILD_BENCH=ON)
#   FOLDER      the folder of 100,000 files; made by bench_shellfolder's
#               recipe when missing (default: a temporary folder)
#   RUNS        timed runs of each command (default 10)
#
# The load average is printed first: the machine may be shared.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD:-$root/build}"
quillenmark="$build/bin/quillenmark"
maker="$build/bench/bench_shellfolder"
runs="${RUNS:-10}"

bench_name=folder_open_vs_ls
source "$root/bench/lib.sh"

require_tools hyperfine jq
require_built "$quillenmark"
require_built "$maker"

workdir="$(mktemp -d)"
trap 'rm -rf "$workdir"' EXIT
folder="${FOLDER:-$workdir/files}"
if [[ ! -d "$folder" ]]; then
  QM_BENCH_FOLDER="$folder" "$maker" --benchmark_filter=BM_LsLong --benchmark_min_time=0.01 >/dev/null
fi
empty="$workdir/empty"
mkdir -p "$empty" "$workdir/config/Quillenmark/Ini" "$workdir/run"
chmod 700 "$workdir/run"

export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export XDG_CONFIG_HOME="$workdir/config"
export XDG_RUNTIME_DIR="$workdir/run"
# Both panels start on the empty folder (saved again at every close, the
# start folders stay); the folder to list comes on the command line.
printf '[LeftPane]\nAllWaysSameDirLV1=0\nAllWaysDirLV1=%s\n[RightPane]\nAllWaysSameDirLV2=0\nAllWaysDirLV2=%s\n' \
  "$empty" "$empty" >"$workdir/config/Quillenmark/Ini/Quillenmark.ini"

echo "load: $(uptime)"
echo "folder: $folder ($(find "$folder" -maxdepth 1 -type f | wc -l) files)"
json="$workdir/times.json"
quoted_folder="$(printf '%q' "$folder")"
quoted_program="$(printf '%q' "$quillenmark")"
hyperfine -N --warmup 2 --runs "$runs" --export-json "$json" \
  -n "ls -l" "ls -l $quoted_folder" \
  -n "quillenmark, list shown" "env QM_QUIT_WHEN_LISTED=1 $quoted_program -QMLeft $quoted_folder" \
  -n "quillenmark, window shown" "env QM_QUIT_WHEN_SHOWN=1 $quoted_program -QMLeft $quoted_folder" \
  -n "quillenmark, window shown on an empty folder" "env QM_QUIT_WHEN_SHOWN=1 $quoted_program"

echo
jq -r '.results[0].mean as $ls
  | .results[] | [.command, (.mean * 1000 | round), (.mean / $ls * 100 | round / 100)] | @tsv' "$json" |
  while IFS=$'\t' read -r name ms ratio; do
    printf '%-46s %6s ms  %5sx ls -l\n' "$name" "$ms" "$ratio"
  done
