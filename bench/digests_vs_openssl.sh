#!/usr/bin/env bash
# Times our digests on one 1 GiB file against OpenSSL (MD5, SHA-1, SHA-256,
# SHA-512, SHA3-256) and against rhash (the other digests it knows). Each
# pair runs side by side in one hyperfine run; the table at the end gives
# both throughputs and the ratio of our time to theirs (goal: at most 1.25).
#
# usage: bench/digests_vs_openssl.sh [DIGEST...]   (default: all of them)
#   QMHASHFILE  our program; default build-rel/bin/qmhashfile, built with
#                 cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release
#                 cmake --build build-rel --target qmhashfile
#   RUNS        timed runs of each program per digest (default 5)
#
# The machine should be otherwise idle: the load average is printed first,
# and every ratio comes from runs taken in turn within the same minute.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
qmhashfile="${QMHASHFILE:-$root/build-rel/bin/qmhashfile}"
runs="${RUNS:-5}"

bench_name=digests_vs_openssl
source "$root/bench/lib.sh"

require_tools hyperfine openssl rhash jq
require_built "$qmhashfile"

# Our digest name, then the other program's command (the file goes last).
comparisons=(
  "md5        openssl dgst -r -md5"
  "sha1       openssl dgst -r -sha1"
  "sha256     openssl dgst -r -sha256"
  "sha512     openssl dgst -r -sha512"
  "sha3-256   openssl dgst -r -sha3-256"
  "md4        rhash --md4"
  "sha224     rhash --sha224"
  "sha384     rhash --sha384"
  "sha3-224   rhash --sha3-224"
  "sha3-384   rhash --sha3-384"
  "sha3-512   rhash --sha3-512"
  "ripemd160  rhash --ripemd160"
  "tiger      rhash --tiger"
  "whirlpool1 rhash --whirlpool"
  "snefru128  rhash --snefru128"
  "snefru256  rhash --snefru256"
)

# Whether digest $1 is among the rest of the arguments, or those are empty.
selected() {
  local name="$1" wanted
  shift
  (($# == 0)) && return 0
  for wanted in "$@"; do
    [[ "$wanted" == "$name" ]] && return 0
  done
  return 1
}

known=" $(printf '%s\n' "${comparisons[@]}" | awk '{ print $1 }' | tr '\n' ' ')"
for wanted in "$@"; do
  [[ "$known" == *" $wanted "* ]] || die "no comparison for \"$wanted\"; known:$known"
done

first_field() {
  "$@" | awk '{ print tolower($1) }'
}

echo "load: $(uptime)"
workdir="$(mktemp -d)"
trap 'rm -rf "$workdir"' EXIT
file="$workdir/data.bin"
head -c $((1 << 30)) /dev/urandom >"$file"
quoted_file="$(printf '%q' "$file")"

summary=()
for row in "${comparisons[@]}"; do
  read -r name other <<<"$row"
  selected "$name" "$@" || continue
  ours="$(first_field "$qmhashfile" "$name" "$file")"
  # $other is a command line: split into words on purpose.
  # shellcheck disable=SC2086
  theirs="$(first_field $other "$file")"
  [[ "$ours" == "$theirs" ]] || die "$name: we give $ours, '$other' gives $theirs"

  json="$workdir/$name.json"
  hyperfine -N --warmup 1 --runs "$runs" --export-json "$json" \
    -n "qmhashfile $name" "$(printf '%q' "$qmhashfile") $name $quoted_file" \
    -n "$other" "$other $quoted_file"
  summary+=("$(jq -r --arg name "$name" --arg other "$other" '
      .results[0].mean as $ours | .results[1].mean as $theirs
      | [$name, (1024 / $ours | floor), ($other | split(" ") | .[0]), (1024 / $theirs | floor),
         ($ours / $theirs * 1000 | round / 1000)]
      | @tsv' "$json")")
done

echo
printf '%-11s %14s  %-8s %14s  %s\n' digest "ours MiB/s" other "theirs MiB/s" "time ratio"
for line in "${summary[@]}"; do
  IFS=$'\t' read -r name ours other theirs ratio <<<"$line"
  printf '%-11s %14s  %-8s %14s  %.3f\n' "$name" "$ours" "$other" "$theirs" "$ratio"
done
