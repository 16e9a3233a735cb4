#!/usr/bin/env bash
# How long the window of the real program takes to answer the window
# manager's pings (qmwmping) while a panel opens a folder of small pictures
# in Thumb Flow and in the thumbnails view, jumps with End and Home, holds
# PageDown, re-sorts by size and name while the thumbnails load, switches
# views, and while the other panel is browsed with the folder opening in
# the plain list. One line a case: the longest answer and the load then.
#
# usage: bench/thumbviews_pings.sh PROGRAM [COUNT]
# PROGRAM is build*/bin/quillenmark (any build; several may be given in
# turn through QM_PROGRAMS="a b" for a before and after in one run);
# qmwmping comes from the build of -DQM_BUILD_BENCH=ON beside it or from
# QM_WMPING. COUNT (default 100000) pictures are made as hard links of 40
# one-pixel PNG files under a temporary folder, removed at the end.
set -euo pipefail
bench_name=thumbviews_pings
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"

programs=${QM_PROGRAMS:-${1:?usage: $0 PROGRAM [COUNT]}}
count=${2:-100000}
wmping=${QM_WMPING:-$(dirname "$(dirname "${programs%% *}")")/bench/qmwmping}
require_tools Xvfb openbox xdotool python3
require_built "$wmping"

work=$(mktemp -d /tmp/thumbviews.XXXXXX)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The pictures: a parent folder holding only the large one, so that it is
# its first item and opens with Home, Down, Return.
make_linked_pictures "$work/parent/pictures" "$count"

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
sleep 1
export DISPLAY=":$(cat "$work/display")"
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
sleep 1

key() { xdotool key --clearmodifiers "$@"; }
open_pictures() { key Home Down; sleep 0.3; key Return; }
hold_pagedown() { xdotool keydown Next; sleep 3; xdotool keyup Next; }
# The header of the list below the strip, where the program's first window
# puts it on this screen.
click_header() { xdotool mousemove "$1" 421 click 1; }
browse_other_panel() {
  open_pictures
  sleep 0.5
  key Tab
  for _ in 1 2 3 4 5 6; do key Down Return; sleep 0.6; key BackSpace; sleep 0.6; done
  key Tab
}

program=
pid=
# measure NAME SECONDS COMMAND...: the pings while the command runs.
measure() {
  local name=$1 seconds=$2
  shift 2
  "$wmping" "$pid" "$seconds" >"$work/ping" 2>&1 &
  local pinger=$!
  sleep 0.3
  "$@"
  wait "$pinger" || true
  printf '%-32s %-40s load %s\n' "$name" "$(cat "$work/ping")" "$(cut -d' ' -f1 /proc/loadavg)"
}

run_cases() {
  local home=$work/home
  rm -rf "$home"
  mkdir -p "$home"
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache QT_QPA_PLATFORM=xcb \
    ASAN_OPTIONS=detect_leaks=0 "$program" -QMLeft "$work/parent" -QMRight /usr/share >/dev/null 2>&1 &
  pid=$!
  pids+=("$pid")
  local i
  for i in $(seq 100); do
    xdotool search --pid "$pid" --onlyvisible --name . >/dev/null 2>&1 && break
    sleep 0.3
  done
  sleep 8
  # A new profile shows the left panel with the Thumb Flow strip.
  xdotool mousemove 200 500 click 1
  sleep 0.5
  local wait=$((count >= 500000 ? 25 : 8))
  measure "flow: open" "$wait" open_pictures
  measure "flow: End" 4 key End
  measure "flow: Home" 4 key Home
  measure "flow: PageDown held" 5 hold_pagedown
  measure "flow: sort by size" 6 click_header 345
  measure "flow: sort by name" 6 click_header 60
  measure "flow: leave the folder" 6 key BackSpace
  measure "flow: open again" "$wait" open_pictures
  measure "flow -> thumbnails" 6 key ctrl+5
  measure "thumbnails: End" 4 key End
  measure "thumbnails: Home" 4 key Home
  measure "thumbnails: PageDown held" 5 hold_pagedown
  measure "thumbnails -> flow" 6 key ctrl+6
  measure "flow -> details" 6 key ctrl+1
  measure "details -> thumbnails" 6 key ctrl+5
  key BackSpace
  sleep 2
  measure "thumbnails: open" "$wait" open_pictures
  key BackSpace
  sleep 2
  key ctrl+1
  sleep 1
  measure "details: open, other panel" "$wait" browse_other_panel
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

print_machine "$work"
echo "pictures: $count"
for program in $programs; do
  echo "== $program"
  run_cases
done
