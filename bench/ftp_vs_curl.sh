#!/usr/bin/env bash
# Times the download and the upload of one 1 GiB file over loopback against
# curl on the same FTP server (pyftpdlib on 127.0.0.1), side by side in
# hyperfine runs, and prints the ratio of our time to curl's (goal: at
# most 1.1).
#
# usage: bench/ftp_vs_curl.sh
#   QMFTP  our transfer tool; default build-rel/bench/qmftp, built with
#            cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_BENCH=ON
#            cmake --build build-rel --target qmftp
#   SIZE_MB  file size in MiB (default 1024);  RUNS  timed runs (default 5)
#   QMFTP_OTHER  another build of the tool (say, of the main branch), timed
#            in the same runs and printed with its own ratio
# Each run starts after a sync: the gigabytes the runs before it wrote are
# otherwise still being written to disk, and whichever command runs then is
# slowed down by it.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
qmftp="${QMFTP:-$root/build-rel/bench/qmftp}"
size_mb="${SIZE_MB:-1024}"
runs="${RUNS:-5}"

bench_name=ftp_vs_curl
source "$root/bench/lib.sh"

require_tools hyperfine curl jq /usr/bin/python3
require_built "$qmftp"

work="$(mktemp -d)"
server_pid=""
cleanup() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/root" "$work/local"
head -c "$((size_mb * 1024 * 1024))" /dev/urandom >"$work/root/big.bin"
cp "$work/root/big.bin" "$work/local/up.bin"

cat >"$work/server.py" <<'PY'
import logging, sys
logging.basicConfig(level=logging.WARNING)
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
authorizer = DummyAuthorizer()
authorizer.add_user('bench', 'bench', sys.argv[1], perm='elradfmwMT')
FTPHandler.authorizer = authorizer
server = FTPServer(('127.0.0.1', 0), FTPHandler)
print(server.address[1], flush=True)
server.serve_forever()
PY
coproc SERVER { exec /usr/bin/python3 "$work/server.py" "$work/root"; }
server_pid=$SERVER_PID
read -r port <&"${SERVER[0]}"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); file: ${size_mb} MiB; server port $port"

url="ftp://bench:bench@127.0.0.1:$port"
get_other=() put_other=()
if [[ -n "${QMFTP_OTHER:-}" ]]; then
  require_built "$QMFTP_OTHER"
  get_other=(-n other-get "$QMFTP_OTHER get 127.0.0.1 $port bench bench big.bin $work/local/other.bin")
  put_other=(-n other-put "$QMFTP_OTHER put 127.0.0.1 $port bench bench other-up.bin $work/local/up.bin")
fi
hyperfine --runs "$runs" --warmup 1 --prepare sync --export-json "$work/get.json" \
  -n curl-get "curl -s -o $work/local/curl.bin $url/big.bin" \
  -n qmftp-get "$qmftp get 127.0.0.1 $port bench bench big.bin $work/local/qm.bin" "${get_other[@]}" >/dev/null
cmp "$work/root/big.bin" "$work/local/qm.bin" || die "the download differs"
hyperfine --runs "$runs" --warmup 1 --prepare sync --export-json "$work/put.json" \
  -n curl-put "curl -s -T $work/local/up.bin $url/curl-up.bin" \
  -n qmftp-put "$qmftp put 127.0.0.1 $port bench bench qm-up.bin $work/local/up.bin" "${put_other[@]}" >/dev/null
cmp "$work/local/up.bin" "$work/root/qm-up.bin" || die "the upload differs"

for kind in get put; do
  jq -r --argjson mb "$size_mb" '
    (.results[0].mean) as $curl | .results[1:][] |
    "\(.command) \(.mean | . * 1000 | round / 1000) s (\($mb / .mean | round) MiB/s), curl \($curl | . * 1000 | round / 1000) s (\($mb / $curl | round) MiB/s), ratio \(.mean / $curl | . * 100 | round / 100)"' \
    "$work/$kind.json"
done
