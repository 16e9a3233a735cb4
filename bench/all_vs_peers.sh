#!/usr/bin/env bash
# Every comparison of our program with its peers, side by side in
# interleaved rounds through the real processes: each round times ours and
# the peer in one hyperfine run (the order swapped every other round), and
# a row prints the ratio of our median to the peer's for each round, their
# median and range, and the load average when the row started and ended.
# The README's figures come from one run of this script.
#
#   startup    main window to its first map, beside the minimal Qt two-list
#              program (qmtwolists) and the peer file manager; the viewer
#              process to its first map beside the minimal program; the
#              library count and resident memory of each role at its first
#              map (main, viewer, hash, diff)
#   spare      F3 in the main window until the viewer maps, before the
#              spare viewer is started and once it is ready, beside the
#              peer's F3; F3 twice in a row on two files (the second 300 ms
#              and 1 s after the first) until the second viewer maps, and
#              how soon after the first F3 the next spare was ready
#   listing    a 100,000-file folder listed by the main window, beside
#              `ls -l`, and the memory each entry costs both; the same with
#              FILES_1M files (default 1,000,000; 0 leaves it out)
#   zip        a 100,000-entry zip listed by the main window, beside `7z l`
#   diff       text comparison of 200,000 and 1,000,000 lines (1% changed):
#              the comparison window until compared and painted, beside
#              `diff -U0`, also less the minimal Qt program's run until its
#              window shows (timed in the same run), and bench_diff's
#              comparison beside GNU diff in the same benchmark run
#   ftp        download and upload of a SIZE_MIB file over loopback, beside
#              curl (and curl followed by a sync of the file)
#   fileops    copying a tree of 10,000 files, deleting it, copying one
#              SIZE_MIB file, beside cp -a and rm -rf
#   archive    extracting a 7z and a zip beside `7z x`, creating them beside
#              `7z a`
#   hash       nine digests beside rhash, SHA-256 beside OpenSSL
#   foldercmp  two trees of 100,000 files compared by name, size and date,
#              beside `rsync -rn`
#   search     a phrase searched in a 1 GiB file, beside `grep -c -F` in the
#              same benchmark run
#
# usage: bench/all_vs_peers.sh [ROW...]        (default: every row)
#   BUILD      the optimised build folder (default build), made with
#                scripts/build -DQM_BUILD_BENCH=ON
#   ROUNDS     interleaved rounds per comparison (default 5)
#   RUNS       timed runs of each side in a round (default 3)
#   SIZE_MIB   size of the large files (default 1024)
#   FILES_1M   files of the large folder (default 1000000; 0 leaves it out)
#   FOLDER     where the fixtures go (default: a temporary folder); it
#              decides the file system measured
#   PEER_FILE_MANAGER  command line of the peer file manager (a folder is
#              appended), timed to its first map and its F3; default Double
#              Commander when installed (Debian's doublecmd-qt or
#              doublecmd-gtk, a peer for this bench only), its settings in a
#              folder of the run as it ignores $HOME; the rows are left out
#              without one
#   PEER_VIEWER  command line that opens the peer's viewer on a file (the
#              file is appended); without it our viewer is measured against
#              the minimal program
#
# Window maps are timed on a private Xvfb display (no window manager) by
# qmwaitmap; everything else runs offscreen. The machine may be shared:
# quote ratios, not times, with the load printed beside them.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD:-$root/build}"
rounds="${ROUNDS:-5}"
runs="${RUNS:-3}"
size_mib="${SIZE_MIB:-1024}"
files_1m="${FILES_1M:-1000000}"

bench_name=all_vs_peers
source "$root/bench/lib.sh"

all_rows=(startup spare listing zip diff ftp fileops archive hash foldercmp search)
rows=("$@")
((${#rows[@]})) || rows=("${all_rows[@]}")
for row in "${rows[@]}"; do
  [[ " ${all_rows[*]} " == *" $row "* ]] || die "no row \"$row\"; rows: ${all_rows[*]}"
done
wanted() { [[ " ${rows[*]} " == *" $1 "* ]]; }

require_tools hyperfine jq python3 /usr/bin/time
quillenmark="$build/bin/quillenmark"
require_built "$quillenmark"

work="$(mktemp -d "${FOLDER:-${TMPDIR:-/tmp}}/qm-peers-XXXXXX")"
children=()
cleanup() {
  local pid
  for pid in "${children[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
json="$work/round.json"

loadavg() { cut -d' ' -f1 /proc/loadavg; }
q() { printf '%q' "$1"; }

# Our processes keep their settings and sockets in the run's own folders;
# both panels start on an empty folder, the folder to show comes on the
# command line.
empty="$work/empty"
mkdir -p "$empty" "$work/config/Quillenmark/Ini" "$work/run"
chmod 700 "$work/run"
printf '[LeftPane]\nAllWaysSameDirLV1=0\nAllWaysDirLV1=%s\n[RightPane]\nAllWaysSameDirLV2=0\nAllWaysDirLV2=%s\n' \
  "$empty" "$empty" >"$work/config/Quillenmark/Ini/Quillenmark.ini"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

# print_ratios LABEL LOAD-AT-START RATIO...: one line a comparison.
print_ratios() {
  local label="$1" load="$2"
  shift 2
  printf '%s\n' "$@" | sort -g | awk -v label="$label" -v load="$load" -v now="$(loadavg)" '
    { r[NR] = $1 }
    END {
      median = NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2
      line = ""
      for (i = 1; i <= NR; ++i) line = line sprintf(" %.2f", r[i])
      printf "%-52s %5.2f (%.2f-%.2f)  load %s-%s  rounds:%s\n", label, median, r[1], r[NR], load, now, line
    }'
}

# compare LABEL PEER-NAME PEER-COMMAND OURS-NAME OURS-COMMAND [HYPERFINE-OPTION...]:
# ROUNDS hyperfine runs of both commands (no shell; the first to run
# swapped every other round), the ratio of the medians of each.
compare() {
  local label="$1" peer_name="$2" peer_command="$3" ours_name="$4" ours_command="$5"
  shift 5
  local load ratios=() round order
  load="$(loadavg)"
  for ((round = 1; round <= rounds; round++)); do
    order=(-n "$peer_name" "$peer_command" -n "$ours_name" "$ours_command")
    ((round % 2)) || order=(-n "$ours_name" "$ours_command" -n "$peer_name" "$peer_command")
    if ! hyperfine -N --runs "$runs" "$@" --export-json "$json" "${order[@]}" >/dev/null 2>"$work/hyperfine.err"; then
      printf '%-52s failed: %s\n' "$label" "$(tail -n 2 "$work/hyperfine.err" | tr '\n' ' ')"
      return 0
    fi
    ratios+=("$(jq -r --arg ours "$ours_name" --arg peer "$peer_name" \
      '(.results[] | select(.command == $ours) | .median) / (.results[] | select(.command == $peer) | .median)' "$json")")
  done
  print_ratios "$label" "$load" "${ratios[@]}"
}

# compare_beyond_minimal LABEL PEER-NAME PEER-COMMAND OURS-NAME OURS-COMMAND MINIMAL-COMMAND
# [HYPERFINE-OPTION...]: as compare, with the minimal Qt program's run to
# its shown window timed in the same hyperfine run; the ratio is (ours
# minus the minimal program) to the peer, what a Qt process costs anyway
# taken off ours.
compare_beyond_minimal() {
  local label="$1" peer_name="$2" peer_command="$3" ours_name="$4" ours_command="$5" minimal_command="$6"
  shift 6
  local load ratios=() round order
  load="$(loadavg)"
  for ((round = 1; round <= rounds; round++)); do
    order=(-n "$peer_name" "$peer_command" -n minimal "$minimal_command" -n "$ours_name" "$ours_command")
    ((round % 2)) || order=(-n "$ours_name" "$ours_command" -n minimal "$minimal_command" -n "$peer_name" "$peer_command")
    if ! hyperfine -N --runs "$runs" "$@" --export-json "$json" "${order[@]}" >/dev/null 2>"$work/hyperfine.err"; then
      printf '%-52s failed: %s\n' "$label" "$(tail -n 2 "$work/hyperfine.err" | tr '\n' ' ')"
      return 0
    fi
    ratios+=("$(jq -r --arg ours "$ours_name" --arg peer "$peer_name" '
      def median_of($name): .results[] | select(.command == $name) | .median;
      (median_of($ours) - median_of("minimal")) / median_of($peer)' "$json")")
  done
  print_ratios "$label" "$load" "${ratios[@]}"
}

# peak_kib COMMAND...: the peak resident memory of one run, in KiB.
peak_kib() {
  /usr/bin/time -f '%M' -o "$work/peak" "$@" >/dev/null 2>&1 || true
  tail -n 1 "$work/peak"
}

# per_entry_row LABEL ENTRIES OURS-FULL OURS-EMPTY PEER-FULL PEER-EMPTY
# (commands as words): the memory an entry costs each side, their ratio.
per_entry_row() {
  local label="$1" entries="$2" ours_full ours_empty peer_full peer_empty
  read -r -a ours_full <<<"$3"
  read -r -a ours_empty <<<"$4"
  read -r -a peer_full <<<"$5"
  read -r -a peer_empty <<<"$6"
  local of oe pf pe
  of="$(peak_kib "${ours_full[@]}")"
  oe="$(peak_kib "${ours_empty[@]}")"
  pf="$(peak_kib "${peer_full[@]}")"
  pe="$(peak_kib "${peer_empty[@]}")"
  awk -v label="$label" -v n="$entries" -v of="$of" -v oe="$oe" -v pf="$pf" -v pe="$pe" -v load="$(loadavg)" 'BEGIN {
    ours = (of - oe) * 1024 / n; peer = (pf - pe) * 1024 / n
    printf "%-52s %5.2f  ours %d B/entry (peak %d MiB), peer %d B/entry (peak %d MiB)  load %s\n",
      label, ours / peer, ours, of / 1024, peer, pf / 1024, load }'
}

# bench_pair LABEL BENCH FILTER OURS-PREFIX PEER-PREFIX [ENV...]: one run of
# a Google Benchmark executable that times ours and the peer side by side,
# ROUNDS repetitions; the ratio of the i-th repetition of ours to the i-th
# of the peer's.
bench_pair() {
  local label="$1" bench="$2" filter="$3" ours="$4" peer="$5" load
  shift 5
  require_built "$bench"
  load="$(loadavg)"
  env "$@" "$bench" --benchmark_filter="$filter" --benchmark_repetitions="$rounds" --benchmark_format=json \
    >"$json" 2>"$work/bench.err" || { printf '%-52s failed: %s\n' "$label" "$(tail -n 2 "$work/bench.err")"; return 0; }
  local error
  error="$(jq -r '[.benchmarks[] | select(.error_occurred) | .error_message] | first // empty' "$json")"
  if [[ -n "$error" ]]; then
    printf '%-52s failed: %s\n' "$label" "$error"
    return 0
  fi
  local ratios
  mapfile -t ratios < <(jq -r --arg ours "$ours" --arg peer "$peer" '
    [.benchmarks[] | select(.run_type == "iteration")] as $all
    | ($all | map(select(.name | startswith($ours)))) as $o
    | ($all | map(select(.name | startswith($peer)))) as $p
    | range(0; [$o, $p] | map(length) | min) as $i | $o[$i].real_time / $p[$i].real_time' "$json")
  print_ratios "$label" "$load" "${ratios[@]}"
}

# --- window maps (Xvfb) -----------------------------------------------------

# start_display [managed]: a private Xvfb display in $display; "managed"
# runs a window manager on it, which gives a new window the focus as a
# desktop does (keys typed into a toolkit's window without one may go
# nowhere: Double Commander's Qt 5 takes none).
start_display() {
  local n
  for ((n = 90; n < 200; n++)); do
    [[ -e "/tmp/.X11-unix/X$n" || -e "/tmp/.X$n-lock" ]] || break
  done
  Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  children+=($!)
  for _ in $(seq 100); do
    [[ -e "/tmp/.X11-unix/X$n" ]] && break
    sleep 0.05
  done
  display=":$n"
  [[ "${1:-}" == managed ]] || return 0
  DISPLAY="$display" openbox --sm-disable >/dev/null 2>&1 &
  children+=($!)
  for _ in $(seq 100); do
    DISPLAY="$display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
}

# map_once COMMAND-WORDS: "ms rss-kib libraries" of one start to first map.
# A start whose keys went nowhere (typed before a program on a loaded
# machine took input) is tried once more; waitmap.err keeps both.
map_once() {
  local words
  read -r -a words <<<"$1"
  DISPLAY="$display" QT_QPA_PLATFORM=xcb "$waitmap" "${words[@]}" 2>>"$work/waitmap.err" ||
    DISPLAY="$display" QT_QPA_PLATFORM=xcb "$waitmap" "${words[@]}" 2>>"$work/waitmap.err"
}

# median_of FIELD LINES...: the median of one field over lines of numbers.
median_of() {
  local field="$1"
  shift
  printf '%s\n' "$@" | awk -v f="$field" '{ print $f }' | sort -g |
    awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# map_compare LABEL PEER-WORDS OURS-WORDS: ratios of the times to first map,
# RUNS starts of each a round, taken in turn. Our lines of every round stay
# in ours_all for more of their fields.
map_compare() {
  local label="$1" peer="$2" ours="$3" load ratios=() round i peer_lines ours_lines
  load="$(loadavg)"
  ours_all=()
  for ((round = 1; round <= rounds; round++)); do
    peer_lines=() ours_lines=()
    for ((i = 0; i < runs; i++)); do
      if ! peer_lines+=("$(map_once "$peer")") || ! ours_lines+=("$(map_once "$ours")"); then
        printf '%-52s failed: %s\n' "$label" "$(tail -n 1 "$work/waitmap.err")"
        ours_all=()
        return 0
      fi
    done
    ours_all+=("${ours_lines[@]}")
    ratios+=("$(awk -v o="$(median_of 1 "${ours_lines[@]}")" -v p="$(median_of 1 "${peer_lines[@]}")" \
      'BEGIN { print o / p }')")
  done
  print_ratios "$label" "$load" "${ratios[@]}"
}

# map_facts NAME WORDS: time to first map, resident memory and libraries
# then, medians of RUNS starts.
map_facts() {
  local name="$1" lines=() i
  for ((i = 0; i < runs; i++)); do
    lines+=("$(map_once "$2")")
  done
  printf '  %-28s first map %6.0f ms   RSS %4.0f MiB   %3.0f shared libraries   load %s\n' "$name" \
    "$(median_of 1 "${lines[@]}")" "$(awk -v k="$(median_of 2 "${lines[@]}")" 'BEGIN { print k / 1024 }')" \
    "$(median_of 3 "${lines[@]}")" "$(loadavg)"
}

# The peer file manager's command line, empty when there is none.
peer_file_manager() {
  if [[ -n "${PEER_FILE_MANAGER:-}" ]]; then
    printf '%s' "$PEER_FILE_MANAGER"
  elif command -v doublecmd >/dev/null; then
    mkdir -p "$work/doublecmd"
    printf 'doublecmd --config-dir=%s --no-splash' "$work/doublecmd"
  fi
}

row_startup() {
  waitmap="$build/bench/qmwaitmap"
  local minimal="$build/bench/qmtwolists"
  require_built "$waitmap"
  require_built "$minimal"
  require_tools Xvfb xdotool openbox xprop
  start_display managed
  local managed="$display"
  start_display
  mkdir -p "$work/view"
  printf 'a text file to view\n' >"$work/view/view.txt"
  printf 'one\ntwo\n' >"$work/a.txt"
  printf 'one\nthree\n' >"$work/b.txt"
  local main="$quillenmark -New" viewer="$quillenmark -QMViewer $work/view/view.txt" peer
  peer="$(peer_file_manager)"
  map_compare "main window first map / minimal Qt two-list" "$minimal $empty" "$main"
  map_compare "viewer process first map / minimal Qt two-list" "$minimal $empty" "$viewer"
  if [[ -n "$peer" ]]; then
    map_compare "main window first map / the peer" "$peer $empty" "$main"
  else
    echo "main window / the peer                               (left out: no doublecmd; set PEER_FILE_MANAGER)"
  fi
  if [[ -n "${PEER_VIEWER:-}" ]]; then
    map_compare "viewer process first map / the peer's viewer" "$PEER_VIEWER $work/view/view.txt" "$viewer"
  fi
  echo "each role at its first map (medians of $runs starts):"
  map_facts "main" "$main"
  map_facts "viewer" "$viewer"
  map_facts "hash" "$quillenmark -QMHash $work/a.txt"
  map_facts "diff" "$quillenmark -QMDiff $work/a.txt $work/b.txt"
  map_facts "minimal Qt two-list" "$minimal $empty"
  [[ -z "$peer" ]] || map_facts "the peer" "$peer $empty"
}

# print_twice_facts: the medians of our first and second F3 and of the next
# spare's readiness over the last comparison's starts.
print_twice_facts() {
  ((${#ours_all[@]})) || return 0
  printf '  %-28s first F3 %4.0f ms, second %4.0f ms; next spare ready %5.0f ms after the first (%s of %s within 1 s)\n' \
    "ours" "$(median_of 4 "${ours_all[@]}")" "$(median_of 1 "${ours_all[@]}")" "$(median_of 5 "${ours_all[@]}")" \
    "$(printf '%s\n' "${ours_all[@]}" | awk '$5 >= 0 && $5 <= 1000' | wc -l)" "${#ours_all[@]}"
}

row_spare() {
  waitmap="$build/bench/qmwaitmap"
  require_built "$waitmap"
  require_tools Xvfb xdotool openbox xprop
  local peer
  peer="$(peer_file_manager)"
  if [[ -z "$peer" ]]; then
    echo "F3 / the peer's F3                                   (left out: no doublecmd; set PEER_FILE_MANAGER)"
    return 0
  fi
  start_display managed
  local managed="$display"
  mkdir -p "$work/view" "$work/two"
  printf 'a text file to view\n' >"$work/view/view.txt"
  printf 'the first file\n' >"$work/two/a.txt"
  printf 'the second file\n' >"$work/two/b.txt"
  # F3 on the first file of the left panel. Keys are typed on the display
  # with a window manager (the maps there are the manager's frames, both
  # sides alike), after the settle a loaded machine needs to list the
  # folder (a key typed before goes to a window not yet there, or to an
  # empty list). Without a spare: the main window is told to keep none, as
  # it is before its spare is ready. With one: the keys wait for the
  # spare's notice that the main window accepted it, all prepared.
  # The peer has no spare. Twice: the main window is activated again, as a
  # click on it would, and the next file is viewed.
  local settle="--keys 4000 Down,F3" ready="$work/spare.ready" gap
  local no_spare="env QM_NO_SPARE_VIEWER=1 $quillenmark" noted="env QM_SPARE_READY_STAMP_FILE=$ready $quillenmark"
  display="$managed" map_compare "F3, no spare viewer yet / the peer's F3" "$settle $peer $work/view" \
    "$settle $no_spare -QMLeft $work/view"
  display="$managed" map_compare "F3, spare viewer ready / the peer's F3" "$settle $peer $work/view" \
    "--wait-file $ready $settle $noted -QMLeft $work/view"
  for gap in 300 1000; do
    display="$managed" map_compare "second F3 $gap ms after the first / the peer's" \
      "$settle --again $gap Down,F3 $peer $work/two" \
      "--wait-file $ready $settle --again $gap Down,F3 $noted -QMLeft $work/two"
    print_twice_facts
  done
  display="$managed" map_compare "second F3 300 ms after, no spare / the peer's" \
    "$settle --again 300 Down,F3 $peer $work/two" "$settle --again 300 Down,F3 $no_spare -QMLeft $work/two"
}

# --- folders and archives ---------------------------------------------------

# make_files FOLDER COUNT: empty files with mixed names.
make_files() {
  python3 - "$1" "$2" <<'PY'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
os.makedirs(folder, exist_ok=True)
stems = ["IMG_", "report ", "Invoice-", "track", "notes_", "Backup "]
extensions = [".jpg", ".txt", ".pdf", ".mp3", ".cpp", ""]
for i in range(count):
    name = "%s%d_%d%s" % (stems[i % 6], (i * 7919) % 100003, i, extensions[(i // 6) % 6])
    os.close(os.open(os.path.join(folder, name), os.O_CREAT | os.O_WRONLY, 0o644))
PY
}

listing_rows() { # FOLDER ENTRIES
  local folder="$1" entries="$2" listed="env QM_QUIT_WHEN_LISTED=1 $quillenmark -QMLeft"
  compare "folder of $entries files listed / ls -l" "ls -l" "ls -l $(q "$folder")" \
    "quillenmark" "$listed $(q "$folder")" --warmup 1
  per_entry_row "memory per entry, $entries files / ls -l" "$entries" "$listed $folder" "$listed $empty" \
    "ls -l $folder" "ls -l $empty"
}

row_listing() {
  local folder="$work/files" big="$work/files-1m"
  make_files "$folder" 100000
  listing_rows "$folder" 100000
  if ((files_1m > 0)); then
    make_files "$big" "$files_1m"
    listing_rows "$big" "$files_1m"
    rm -rf "$big"
  fi
}

row_zip() {
  require_tools 7z
  local archive="$work/many.zip"
  python3 - "$archive" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for i in range(100000):
        z.writestr("d%03d/file%06d.txt" % (i % 100, i), "x")
PY
  compare "zip of 100,000 entries listed / 7z l" "7z l" "7z l $(q "$archive")" \
    "quillenmark" "env QM_QUIT_WHEN_LISTED=1 $quillenmark -QMLeft $(q "$archive")" --warmup 1
  # The memory the entries cost, beside a zip of one entry.
  local one="$work/one.zip" listed="env QM_QUIT_WHEN_LISTED=1 $quillenmark -QMLeft"
  python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1], "w").writestr("d000/file000000.txt", "x")' "$one"
  per_entry_row "memory per entry, zip of 100,000 / 7z l" 100000 "$listed $archive" "$listed $one" \
    "7z l $archive" "7z l $one"
  local qmlistarc="$build/bench/qmlistarc"
  if [[ -x "$qmlistarc" ]]; then
    compare "the same read by the panel's handler alone / 7z l" "7z l" "7z l $(q "$archive")" \
      "qmlistarc" "$qmlistarc $(q "$archive")" --warmup 1
    per_entry_row "its memory per entry / 7z l" 100000 "$qmlistarc $archive" "$qmlistarc $one" \
      "7z l $archive" "7z l $one"
  fi
}

# --- text comparison --------------------------------------------------------

row_diff() {
  local lines a b minimal="$build/bench/qmtwolists"
  for lines in 200000 1000000; do
    a="$work/first-$lines.txt" b="$work/second-$lines.txt"
    make_texts "$lines" "$a" "$b"
    compare "comparison window, $lines lines / diff -U0" "diff -U0" "diff -U0 $(q "$a") $(q "$b")" \
      "quillenmark" "env QM_QUIT_WHEN_COMPARED=1 $quillenmark -QMDiff $(q "$a") $(q "$b")" -i --warmup 1
    if [[ -x "$minimal" ]]; then
      compare_beyond_minimal "the same less the minimal Qt program / diff -U0" "diff -U0" \
        "diff -U0 $(q "$a") $(q "$b")" "quillenmark" \
        "env QM_QUIT_WHEN_COMPARED=1 $quillenmark -QMDiff $(q "$a") $(q "$b")" \
        "env QM_QUIT_WHEN_SHOWN=1 $minimal $(q "$empty")" -i --warmup 1
    fi
  done
  for lines in 200000 1000000; do
    bench_pair "bench_diff, $lines lines / GNU diff" "$build/bench/bench_diff" \
      "BM_(CompareFiles|GnuDiff)/lines:$lines/shape:0/" "BM_CompareFiles/" "BM_GnuDiff/"
  done
}

# --- transfers, file operations, archives, digests ---------------------------

row_ftp() {
  require_tools curl /usr/bin/python3
  local qmftp="$build/bench/qmftp"
  require_built "$qmftp"
  mkdir -p "$work/ftp/root" "$work/ftp/local"
  head -c $((size_mib << 20)) /dev/urandom >"$work/ftp/root/big.bin"
  cp "$work/ftp/root/big.bin" "$work/ftp/local/up.bin"
  cat >"$work/ftp/server.py" <<'PY'
import logging, sys
logging.basicConfig(level=logging.WARNING)
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
authorizer = DummyAuthorizer()
authorizer.add_user("bench", "bench", sys.argv[1], perm="elradfmwMT")
FTPHandler.authorizer = authorizer
server = FTPServer(("127.0.0.1", 0), FTPHandler)
print(server.address[1], flush=True)
server.serve_forever()
PY
  coproc FTPSERVER { exec /usr/bin/python3 "$work/ftp/server.py" "$work/ftp/root"; }
  children+=("$FTPSERVER_PID")
  local port
  read -r port <&"${FTPSERVER[0]}"
  local url="ftp://bench:bench@127.0.0.1:$port" local_dir="$work/ftp/local"
  printf 'curl -s -o %q %q && sync %q\n' "$local_dir/curl.bin" "$url/big.bin" "$local_dir/curl.bin" >"$work/ftp/curl-sync"
  compare "FTP download $size_mib MiB / curl" "curl" "curl -s -o $(q "$local_dir/curl.bin") $url/big.bin" \
    "qmftp" "$qmftp get 127.0.0.1 $port bench bench big.bin $(q "$local_dir/qm.bin")" --prepare sync
  compare "FTP download $size_mib MiB / curl and sync" "curl+sync" "bash $(q "$work/ftp/curl-sync")" \
    "qmftp" "$qmftp get 127.0.0.1 $port bench bench big.bin $(q "$local_dir/qm.bin")" --prepare sync
  compare "FTP upload $size_mib MiB / curl" "curl" "curl -s -T $(q "$local_dir/up.bin") $url/curl-up.bin" \
    "qmftp" "$qmftp put 127.0.0.1 $port bench bench qm-up.bin $(q "$local_dir/up.bin")" --prepare sync
  rm -rf "$work/ftp/root/"*.bin "$local_dir"
}

# make_tree FOLDER: 100 folders of 100 random files of 4 KiB.
make_tree() {
  local folder
  for folder in $(seq 0 99); do
    mkdir -p "$1/d$folder"
    head -c $((100 * 4096)) /dev/urandom | split -b 4096 -a 2 -d - "$1/d$folder/f"
  done
}

row_fileops() {
  local qmfileop="$build/bench/qmfileop"
  require_built "$qmfileop"
  local tree="$work/ops/tree" target="$work/ops/target" copy="$work/ops/copy" big="$work/ops/big.bin"
  make_tree "$tree"
  head -c $((size_mib << 20)) /dev/urandom >"$big"
  printf 'rm -rf %q && mkdir %q && sync\n' "$target" "$target" >"$work/ops/fresh-target"
  printf 'rm -rf %q && cp -a %q %q && sync\n' "$copy" "$tree" "$copy" >"$work/ops/fresh-copy"
  local fresh_target="bash $(q "$work/ops/fresh-target")" fresh_copy="bash $(q "$work/ops/fresh-copy")"
  compare "copy a tree of 10,000 files / cp -a" "cp -a" "cp -a $(q "$tree") $(q "$target")" \
    "qmfileop" "$qmfileop copy $(q "$tree") $(q "$target")" --prepare "$fresh_target"
  compare "delete that tree / rm -rf" "rm -rf" "rm -rf $(q "$copy")" \
    "qmfileop" "$qmfileop delete $(q "$copy")" --prepare "$fresh_copy"
  compare "copy a $size_mib MiB file / cp -a" "cp -a" "cp -a $(q "$big") $(q "$target")" \
    "qmfileop" "$qmfileop copy $(q "$big") $(q "$target")" --prepare "$fresh_target"
  rm -rf "$work/ops"
}

row_archive() {
  require_tools 7z
  local qmextract="$build/bench/qmextract" qmarchive="$build/bench/qmarchive"
  require_built "$qmextract"
  require_built "$qmarchive"
  local dir="$work/arc" tree="$work/arc/tree" n format switches
  # Four large files of random and text-like bytes take seven eighths,
  # 2,000 small ones the rest.
  mkdir -p "$tree/large"
  local large=$((size_mib * 7 / 32))
  for n in 1 2; do
    head -c $((large << 20)) /dev/urandom >"$tree/large/r$n.bin"
    (set +o pipefail; seq 1 100000000 | tr '0123456789' 'etaoinshrd' | head -c $((large << 20))) >"$tree/large/t$n.txt"
  done
  local small=$((((size_mib << 20) - 4 * (large << 20)) / 2000))
  for n in $(seq 0 19); do
    mkdir -p "$tree/small/d$n"
    head -c $((100 * small)) /dev/urandom | split -b "$small" -a 2 -d - "$tree/small/d$n/f"
  done
  (cd "$tree" && 7z a -bd -mx1 "$dir/t.7z" large small >/dev/null && 7z a -bd -mx1 "$dir/t.zip" large small >/dev/null)
  printf 'rm -rf %q %q %q/*.7z.new %q/*.zip.new && sync\n' "$dir/ours" "$dir/peer" "$dir" "$dir" >"$dir/fresh"
  local fresh="bash $(q "$dir/fresh")"
  for format in 7z zip; do
    compare "extract $format / 7z x" "7z x" "7z x -bd -y -o$(q "$dir/peer") $(q "$dir/t.$format")" \
      "qmextract" "$qmextract $(q "$dir/t.$format") $(q "$dir/ours")" --prepare "$fresh"
  done
  for format in 7z zip; do
    switches="$("$qmarchive" --switches "$format")"
    printf 'cd %q && 7z a -bd %s %q large small >/dev/null\n' "$tree" "$switches" "$dir/peer.$format.new" \
      >"$dir/create-$format"
    compare "create $format / 7z a" "7z a" "bash $(q "$dir/create-$format")" \
      "qmarchive" "$qmarchive $format $(q "$dir/ours.$format.new") $(q "$tree/large") $(q "$tree/small")" \
      --prepare "$fresh"
  done
  rm -rf "$dir"
}

row_hash() {
  require_tools rhash openssl
  local qmhashtool="$build/bench/qmhashtool" qmhashfile="$build/bin/qmhashfile" file="$work/data.bin"
  require_built "$qmhashtool"
  require_built "$qmhashfile"
  head -c $((size_mib << 20)) /dev/urandom >"$file"
  compare "nine digests of $size_mib MiB / rhash" "rhash" \
    "rhash --crc32 --md5 --sha1 --sha256 --sha512 --sha3-256 --whirlpool --ripemd160 --tiger $(q "$file")" \
    "qmhashtool" "$qmhashtool CRC32,MD5,SHA1,SHA256,SHA512,SHA3_256,Whirlpool1,RipeMD160,Tiger $(q "$file")" \
    --warmup 1
  compare "SHA-256 of $size_mib MiB / openssl" "openssl" "openssl dgst -r -sha256 $(q "$file")" \
    "qmhashfile" "$qmhashfile sha256 $(q "$file")" --warmup 1
  rm -f "$file"
}

row_foldercmp() {
  require_tools rsync
  local ours="$build/bench/qmfoldercmp" maker="$build/bench/bench_folderdiff"
  require_built "$ours"
  require_built "$maker"
  "$maker" make "$work/left" "$work/right" >/dev/null
  compare "folder comparison, 100,000 files / rsync -rn" "rsync -rn" \
    "rsync -rn --itemize-changes $(q "$work/left/") $(q "$work/right/")" \
    "qmfoldercmp" "$ours $(q "$work/left") $(q "$work/right")" -i --warmup 1
  rm -rf "$work/left" "$work/right"
}

row_search() {
  bench_pair "search in a 1 GiB file / grep -c -F" "$build/bench/bench_NyStreamSearch" \
    'BM_(StreamSearchCaseSensitive|GrepCountFixed)/' "BM_StreamSearchCaseSensitive/" "BM_GrepCountFixed/" \
    QM_BENCH_DIR="$work"
}

echo "all_vs_peers: $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?'), build $build"
echo "load: $(uptime)"
echo "file system: $(df -T "$work" | awk 'NR == 2 { print $2 }'); rounds $rounds, runs $runs a side a round"
printf '%-52s %s\n' "comparison (ours / peer)" "median (range)  load at start-end  each round"
for row in "${all_rows[@]}"; do
  wanted "$row" && "row_$row"
done
echo "load: $(uptime)"
