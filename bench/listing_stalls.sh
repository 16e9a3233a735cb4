#!/usr/bin/env bash
# How long the window of the real program takes to answer the window
# manager's pings (qmwmping) while a panel opens a folder of 1,000,000 files
# made just before (the first open meets the kernel writing the new entries
# back), opens it again, and while the other panel is browsed meanwhile; and
# while a panel goes into a folder of the tests' slow file system (every
# call answered after 20 ms, nothing cached by the kernel) by Enter and by
# a typed path. One line a case: the longest answer, the late ones and the
# load then; for the slow file system also the calls that reached it from
# the window's thread (they should be none).
#
# usage: bench/listing_stalls.sh PROGRAM [COUNT]
# PROGRAM is build*/bin/quillenmark (several in turn through
# QM_PROGRAMS="a b" for a before and after in one run; doublecmd runs as a
# peer through QM_PEER=doublecmd); qmwmping and qm_slowfs come from the
# build of -DQM_BUILD_BENCH=ON beside the first program or from QM_WMPING
# and QM_SLOWFS. COUNT (default 1000000) pictures are made as hard links of
# 40 one-pixel PNG files under a temporary folder, anew for each program, removed at
# the end. QM_SLOW_FILES (default 200) files are in the slow folder.
# With QM_WAITS=1 the window's thread is also sampled every 2 ms while each
# case runs, and every stretch of more than 40 ms it spent blocked in one
# system call (not its idle poll) is printed with its kernel stack.
set -euo pipefail
bench_name=listing_stalls
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"

programs=${QM_PROGRAMS:-${1:?usage: $0 PROGRAM [COUNT]}}
count=${2:-1000000}
slow_files=${QM_SLOW_FILES:-200}
build=$(dirname "$(dirname "${programs%% *}")")
wmping=${QM_WMPING:-$build/bench/qmwmping}
slowfs=${QM_SLOWFS:-$build/tests/qm_slowfs}
require_tools Xvfb openbox xdotool python3 fusermount3
require_built "$wmping"
require_built "$slowfs"

work=$(mktemp -d /tmp/listing_stalls.XXXXXX)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  fusermount3 -u -z "$work/mnt" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The pictures (a new profile shows them in the cover flow too): a parent
# holding only their folder, so that it is the first item and
# opens with Home, Down, Return.
make_million() {
  rm -rf "$work/parent"
  make_linked_pictures "$work/parent/many" "$count"
}

cat >"$work/waits.py" <<'PY'
import sys, time
task = f'/proc/{sys.argv[1]}/task/{sys.argv[1]}/'
end = time.time() + float(sys.argv[2])
def read(name):
    try:
        with open(task + name) as f:
            return f.read().strip()
    except OSError:
        return ''
idle = {'7', '271', '232', '281'}  # poll, ppoll, epoll_wait, epoll_pwait
current, since, stack, wchan = None, 0.0, '', ''
while time.time() < end:
    stat = read('stat')
    if not stat:
        break
    state = stat[stat.rfind(')') + 2]
    call = read('syscall')
    blocked = call if state in 'SD' and call and call != 'running' and call.split()[0] not in idle else None
    now = time.time()
    if blocked != current:
        if current and now - since > 0.04:
            print(f'  blocked {1000 * (now - since):.0f} ms in system call {current.split()[0]} ({wchan}):')
            print('    ' + '\n    '.join(stack.splitlines()[:10]))
        current, since = blocked, now
        if blocked:
            stack, wchan = read('stack'), read('wchan')
    time.sleep(0.002)
PY

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do
  [[ -s $work/display ]] && break
  sleep 0.1
done
export DISPLAY=":$(cat "$work/display")"
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
sleep 1

mkdir -p "$work/mnt"
QM_SLOW_FS_FILES=$slow_files QM_SLOW_FS_DELAY_MS=20 QM_SLOW_FS_CALLERS=$work/calls \
  "$slowfs" "$work/mnt" -f -o entry_timeout=0,attr_timeout=0,negative_timeout=0 >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  [[ "$(stat -f -c %T "$work/mnt" 2>/dev/null)" == fuseblk || "$(stat -f -c %T "$work/mnt" 2>/dev/null)" == fuse ]] && break
  sleep 0.1
done

key() { xdotool key --clearmodifiers "$@"; }
open_first() { key Home Down; sleep 0.3; key Return; }
# In the slow file system's root "locked" comes before "slow".
open_slow() { key Home Down Down; sleep 0.3; key Return; }
type_slow_path() {
  if [[ $peer ]]; then key ctrl+l; else key alt+d; fi
  sleep 0.5
  key ctrl+a
  xdotool type --delay 20 "$work/mnt/slow"
  key Return
}
browse_other_panel() {
  open_first
  sleep 0.5
  key Tab
  for _ in 1 2 3 4 5 6; do key Down Return; sleep 0.6; key BackSpace; sleep 0.6; done
  key Tab
}

program=
peer=
pid=
# measure NAME SECONDS COMMAND...: the pings while the command runs, and
# the calls the window's thread made to the slow file system.
measure() {
  local name=$1 seconds=$2
  shift 2
  : >"$work/calls"
  "$wmping" "$pid" "$seconds" >"$work/ping" 2>&1 &
  local pinger=$! sampler=
  : >"$work/waits"
  if [[ ${QM_WAITS:-} ]]; then
    python3 "$work/waits.py" "$pid" "$seconds" >"$work/waits" &
    sampler=$!
  fi
  sleep 0.3
  "$@"
  wait "$pinger" || true
  [[ $sampler ]] && wait "$sampler"
  local calls
  calls=$(awk -v tid="$pid" '$1 == tid' "$work/calls" | wc -l)
  printf '%-34s %-44s window-thread calls %-4s load %s\n' "$name" "$(tail -n 1 "$work/ping")" "$calls" \
    "$(cut -d' ' -f1 /proc/loadavg)"
  cat "$work/waits"
}

start_program() {
  local left=$1 right=$2 home=$work/home
  rm -rf "$home"
  mkdir -p "$home"
  if [[ $peer ]]; then
    HOME=$home doublecmd --config-dir="$home/dc" -L "$left" -R "$right" >/dev/null 2>&1 &
  else
    HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache QT_QPA_PLATFORM=xcb \
      ASAN_OPTIONS=detect_leaks=0 "$program" -QMLeft "$left" -QMRight "$right" >/dev/null 2>&1 &
  fi
  pid=$!
  pids+=("$pid")
  local i
  for i in $(seq 100); do
    xdotool search --pid "$pid" --onlyvisible --name . >/dev/null 2>&1 && break
    sleep 0.3
  done
  sleep 6
  xdotool mousemove 200 500 click 1
  sleep 0.5
}

# A program still freeing a large list after 10 s is killed.
stop_program() {
  kill "$pid"
  local i
  for i in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

run_cases() {
  local wait=$((count >= 500000 ? 25 : 8))
  make_million
  start_program "$work/parent" /usr/share
  measure "million: first open" "$wait" open_first
  key BackSpace
  sleep 3
  measure "million: open again" "$wait" open_first
  key BackSpace
  sleep 3
  measure "million: open, other panel" "$wait" browse_other_panel
  stop_program

  local slow_wait=$((slow_files / 40 + 6))
  start_program "$work/mnt" /usr/share
  measure "slow: Enter on its folder" "$slow_wait" open_slow
  key BackSpace
  sleep 3
  measure "slow: typed path" "$slow_wait" type_slow_path
  stop_program
}

print_machine "$work"
echo "files: $count, slow files: $slow_files"
for program in $programs ${QM_PEER:-}; do
  peer=
  [[ $program == doublecmd ]] && peer=1
  echo "== $program"
  run_cases
done
