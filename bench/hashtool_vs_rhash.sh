#!/usr/bin/env bash
# Times the hash tool's worker against rhash, side by side in one hyperfine
# run: nine digests (CRC-32, MD5, SHA-1, SHA-256, SHA-512, SHA3-256,
# Whirlpool, RIPEMD-160, Tiger) of one 1 GiB file. Both programs read the
# file once; ours computes the digests side by side on several threads.
# Prints the ratio of our time to rhash's (goal: at most 0.5).
#
# usage: bench/hashtool_vs_rhash.sh
#   QMHASHTOOL  our program; default build-rel/bench/qmhashtool, built with
#                 cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_BENCH=ON
#                 cmake --build build-rel --target qmhashtool
#   RUNS        timed runs of each program (default 5)
#   SIZE_MIB    size of the test file (default 1024)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
qmhashtool="${QMHASHTOOL:-$root/build-rel/bench/qmhashtool}"
runs="${RUNS:-5}"
size_mib="${SIZE_MIB:-1024}"

bench_name=hashtool_vs_rhash
source "$root/bench/lib.sh"

require_tools hyperfine rhash jq
require_built "$qmhashtool"

ours_digests="CRC32,MD5,SHA1,SHA256,SHA512,SHA3_256,Whirlpool1,RipeMD160,Tiger"
rhash_options=(--crc32 --md5 --sha1 --sha256 --sha512 --sha3-256 --whirlpool --ripemd160 --tiger)
rhash_format='%x{crc32}\n%x{md5}\n%x{ripemd160}\n%x{sha1}\n%x{sha-256}\n%x{sha-512}\n%x{sha3-256}\n%x{tiger}\n%x{whirlpool}\n'

echo "load: $(uptime)"
workdir="$(mktemp -d)"
trap 'rm -rf "$workdir"' EXIT
file="$workdir/data.bin"
head -c $((size_mib << 20)) /dev/urandom >"$file"

# Same values first (our lines come in result order: CRC, MD5, Ripe MD,
# SHA-1, SHA-2 (256, 512), SHA-3, Tiger, Whirlpool).
ours="$("$qmhashtool" "$ours_digests" "$file" | awk '{ print tolower($NF) }')"
theirs="$(rhash "${rhash_options[@]}" --printf="$rhash_format" "$file")"
[[ "$ours" == "$theirs" ]] || die "values differ: ours
$ours
rhash
$theirs"

json="$workdir/times.json"
hyperfine -N --warmup 1 --runs "$runs" --export-json "$json" \
  -n "qmhashtool" "$(printf '%q' "$qmhashtool") $ours_digests $(printf '%q' "$file")" \
  -n "rhash" "rhash ${rhash_options[*]} $(printf '%q' "$file")"
jq -r --argjson mib "$size_mib" '
  .results[0].mean as $ours | .results[1].mean as $theirs
  | "ours \($mib / $ours | floor) MiB/s, rhash \($mib / $theirs | floor) MiB/s, time ratio \($ours / $theirs * 1000 | round / 1000)"' "$json"
