#!/usr/bin/env bash
# The comparison window on two texts of LINES lines (1% changed) beside
# `diff -U0`, with the minimal Qt program (qmtwolists) timed in the same
# rounds: the goal is (window until compared) - (minimal program until
# shown) <= diff's whole run.
#
# A round starts each of the three once, in an order that turns every round
# (ours, minimal, diff; minimal, diff, ours; ...), after one warm-up run of
# each. Two times are taken of our program and the minimal one:
#   painted  from the start of the process until the first paint of the
#            compared results (the minimal program: of its window), as the
#            program notes it itself (QM_COMPARED_STAMP_FILE,
#            QM_SHOWN_STAMP_FILE): what the person in front of it waits for
#   exit     from the start until the process has ended, closing and all
# and diff's whole run; and the processor time of each whole process (user
# and system, all threads), which a loaded machine moves less. Each round
# gives the ratio of each measure; the medians, quartiles and range of the
# rounds are printed, with the load average at the start and the end (the
# machine may be shared: ratios count, not times).
#
# usage: bench/text_compare_vs_diff.sh
#   BUILD   the optimised build folder (default build), made with
#             scripts/build -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_BENCH=ON
#             (bin/quillenmark, bench/qmtwolists)
#   LINES   lines of the first text (default 200000)
#   ROUNDS  rounds (default 21)
#   FOLDER  where the texts go (default: a temporary folder)
#   BEFORE  another build folder whose program is timed in the same rounds
#           as a fourth side (a build before a change); a build that notes
#           no paint gives only the exit measure
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD:-$root/build}"
lines="${LINES:-200000}"
rounds="${ROUNDS:-21}"

bench_name=text_compare_vs_diff
source "$root/bench/lib.sh"

require_tools diff python3
quillenmark="$build/bin/quillenmark"
minimal="$build/bench/qmtwolists"
require_built "$quillenmark"
require_built "$minimal"

work="$(mktemp -d "${FOLDER:-${TMPDIR:-/tmp}}/qm-textcmp-XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/empty" "$work/config" "$work/run"
chmod 700 "$work/run"
make_texts "$lines" "$work/first.txt" "$work/second.txt"
print_machine "$work"
echo "build: $build; $lines lines; $rounds rounds"

XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" \
  python3 - "$work" "$quillenmark" "$minimal" "$rounds" "${BEFORE:+$BEFORE/bin/quillenmark}" <<'PY'
import os, statistics, subprocess, sys, time

work, quillenmark, minimal, rounds, before = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
first, second = os.path.join(work, "first.txt"), os.path.join(work, "second.txt")
stamp = os.path.join(work, "stamp")
sides = {
    "ours": ([quillenmark, "-QMDiff", first, second], {"QM_QUIT_WHEN_COMPARED": "1", "QM_COMPARED_STAMP_FILE": stamp}),
    "minimal": ([minimal, os.path.join(work, "empty")], {"QM_QUIT_WHEN_SHOWN": "1", "QM_SHOWN_STAMP_FILE": stamp}),
    "diff": (["diff", "-U0", first, second], {}),
}
if before:
    sides["before"] = ([before] + sides["ours"][0][1:], sides["ours"][1])

def run(name):
    """(ms until painted or None, ms until the process ended, processor ms)"""
    command, extra = sides[name]
    if os.path.exists(stamp):
        os.remove(stamp)
    env = dict(os.environ, **extra)
    start = time.monotonic_ns()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    end = time.monotonic_ns()
    process.returncode = status = os.waitstatus_to_exitcode(status)
    if status not in ((0, 1) if name == "diff" else (0,)):
        sys.exit("%s ended with status %d" % (name, status))
    painted = None
    if extra and os.path.exists(stamp):
        with open(stamp) as f:
            painted = (int(f.read()) - start) / 1e6
    return painted, (end - start) / 1e6, (usage.ru_utime + usage.ru_stime) * 1000

def load():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]

order = list(sides)
for name in order:
    run(name)
start_load = load()
times = {name: [] for name in order}
programs = [name for name in order if name in ("ours", "before")]
ratios = {(name, measure): [] for name in programs for measure in (0, 1)}
for r in range(rounds):
    turned = order[r % len(order):] + order[:r % len(order)]
    got = {name: run(name) for name in turned}
    for name in order:
        times[name].append(got[name])
    for name in programs:
        for measure in (0, 1):
            if got[name][measure] is not None:
                ratios[(name, measure)].append((got[name][measure] - got["minimal"][measure]) / got["diff"][1])

def median_ms(name, measure):
    values = [t[measure] for t in times[name] if t[measure] is not None]
    return "%4.0f" % statistics.median(values) if values else "   -"

def spread(values):
    values = sorted(values)
    q = statistics.quantiles(values, n=4) if len(values) > 1 else values * 3
    return "%5.2f  (quartiles %.2f-%.2f, range %.2f-%.2f)" % (statistics.median(values), q[0], q[2], values[0], values[-1])

print("load average %s at the start, %s at the end" % (start_load, load()))
for name in order:
    print("median ms  %-8s painted %s  ended %s  processor %s" % (name, median_ms(name, 0), median_ms(name, 1),
                                                                    median_ms(name, 2)))
for name in programs:
    for measure, words in ((0, "(window until compared and painted - minimal until painted)"),
                           (1, "(window until its process ended - minimal until ended)     ")):
        if ratios[(name, measure)]:
            print("%-6s %s / diff -U0: %s" % (name, words, spread(ratios[(name, measure)])))
    print("%-6s (processor time - minimal's) / diff's, of the medians: %.2f" % (name, (
        statistics.median(t[2] for t in times[name]) - statistics.median(t[2] for t in times["minimal"]))
        / statistics.median(t[2] for t in times["diff"])))
    if ratios[(name, 0)]:
        print("%-6s rounds, painted: %s" % (name, " ".join("%.2f" % v for v in ratios[(name, 0)])))
PY
