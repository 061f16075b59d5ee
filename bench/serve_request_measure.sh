#!/bin/sh
# A whole `orvel-widgets serve` process answering N timeline requests piped in, on a store set up
# by served_request_benchmark --prepare-home, under a private session bus: its time and the file
# system calls it makes (openat, pwrite64, ftruncate, fchown; a read should write nothing).
#   bench/serve_request_measure.sh BUILD_DIR [N]
set -eu
build=${1:?usage: serve_request_measure.sh BUILD_DIR [N]}
count=${2:-500}
exec dbus-run-session -- sh -s "$build" "$count" <<'INNER'
set -eu
build=$1 count=$2
home=$("$build/bench/served_request_benchmark" --prepare-home | tail -n 1)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
requests="$home/requests.txt"
yes '{"request":"timeline","family":"systemMedium"}' | head -n "$count" > "$requests"
serve="$build/src/app/orvel-widgets"
/usr/bin/time -o "$home/time.txt" -f "serve, $count requests: %e s wall, %U s user, %S s sys, %M KiB peak" "$serve" serve < "$requests" > /dev/null 2>"$home/serve-log.txt"
cat "$home/time.txt"
strace -f -c -e trace=openat,pwrite64,ftruncate,fchown -o "$home/strace.txt" "$serve" serve < "$requests" > /dev/null 2>/dev/null
grep -E 'openat|pwrite64|ftruncate|fchown' "$home/strace.txt" | awk -v n="$count" '{printf "%s: %d calls, %.2f a request\n", $NF, $4, $4 / n}'
INNER
