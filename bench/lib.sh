# Steps shared by the side-by-side benchmark scripts, which source this file
# after setting bench_name (the name their messages start with).

die() {
  echo "$bench_name: $*" >&2
  exit 1
}

# require_tools TOOL...: each on the PATH.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || die "$tool is not installed"
  done
}

# require_built PROGRAM: a program of our build (each script's usage says
# which target and build options make it).
require_built() {
  [[ -x "$1" ]] || die "$1 not found; build it as the usage at the top of $bench_name says"
}

# print_machine FOLDER: the load (the machine may be shared) and the file
# system measured, printed before the timings.
print_machine() {
  echo "load: $(uptime)"
  echo "file system: $(df -T "$1" | awk 'NR == 2 { print $2 }')"
}

# mean_ms JSON INDEX: the mean of one hyperfine result, in milliseconds.
mean_ms() {
  jq -r --argjson i "$2" '.results[$i].mean * 1000 | round' "$1"
}

# print_pair_ratios JSON: hyperfine results that come in pairs, the peer
# first, then ours; one line a pair with our time over the peer's: wall
# clock by mean and by median (the median is not moved by a run that met
# the machine's write-back or memory reclaim), and processor time (user +
# system, the steadier of the two on a loaded machine).
print_pair_ratios() {
  jq -r '.results as $r | range(0; $r | length; 2) as $i
    | [$r[$i + 1].command, ($r[$i + 1].mean * 1000 | round), $r[$i].command, ($r[$i].mean * 1000 | round),
       ($r[$i + 1].mean / $r[$i].mean * 100 | round / 100),
       ($r[$i + 1].median / $r[$i].median * 100 | round / 100),
       (($r[$i + 1].user + $r[$i + 1].system) / ($r[$i].user + $r[$i].system) * 100 | round / 100)] | @tsv' "$1" |
    while IFS=$'\t' read -r ours ours_ms peer peer_ms ratio median_ratio cpu_ratio; do
      printf '%-24s %7s ms   %-16s %7s ms   ratio %5s   median %5s   processor time ratio %5s\n' \
        "$ours" "$ours_ms" "$peer" "$peer_ms" "$ratio" "$median_ratio" "$cpu_ratio"
    done
}

# mean_of_last FILE COUNT: the mean of the last COUNT numbers of FILE, one a
# line (a harness's own timings appended by its --times option: the runs
# before them were hyperfine's warm-up).
mean_of_last() {
  tail -n "$2" "$1" | awk '{ total += $1 } END { if (NR > 0) printf "%d", total / NR }'
}

# print_inner_ratio NAME OURS_MS PROCESS_MS PEER_MS: the part our process
# spends in the operation itself (what a running file manager pays), its
# ratio to the peer's whole process, and what start-up and exit cost us.
print_inner_ratio() {
  awk -v n="$1" -v ours="$2" -v process="$3" -v peer="$4" 'BEGIN {
    printf "%-24s %7d ms   peer %7d ms   ratio %5.2f   start-up and exit %4d ms\n",
      n, ours, peer, ours / peer, process - ours }'
}

# make_texts LINES FIRST SECOND: a generated source and a version of it
# with about 1% of its lines deleted, inserted or changed.
make_texts() {
  python3 - "$@" <<'PY'
import random, sys
count, first, second = int(sys.argv[1]), sys.argv[2], sys.argv[3]
def line(i):
    return "}" if i % 16 in (3, 11) else "" if i % 16 == 7 else "    line %d = value;" % i
random.seed(7)
with open(first, "w") as a, open(second, "w") as b:
    for i in range(count):
        a.write(line(i) + "\n")
        roll = random.randrange(1000)
        change = roll % 3 if roll < 10 else 3
        if change == 0:
            continue
        if change == 1:
            b.write("inserted %d\n" % i)
        b.write(("changed %d" % i if change == 2 else line(i)) + "\n")
PY
}

# make_linked_pictures FOLDER COUNT: COUNT one-pixel PNG pictures in FOLDER
# (made, with its parent), hard links of 40 distinct ones, so a million
# cost almost no disk.
make_linked_pictures() {
  python3 - "$1" "$2" <<'EOF'
import os, struct, sys, zlib
folder, count = sys.argv[1], int(sys.argv[2])
os.makedirs(folder)
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
sources = []
for i in range(40):
    pixel = b'\0' + bytes([i * 37 % 256, i * 91 % 256, i * 13 % 256])
    path = os.path.join(os.path.dirname(folder), f'source{i}.png')
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 1, 1, 8, 2, 0, 0, 0))
                + chunk(b'IDAT', zlib.compress(pixel)) + chunk(b'IEND', b''))
    sources.append(path)
for i in range(count):
    os.link(sources[i % 40], os.path.join(folder, f'img{i:07d}.png'))
for path in sources:
    os.remove(path)
EOF
}
