#!/bin/sh
# A whole `orvel-widgets serve` process answering N timeline requests piped in, on a store set up
# by served_request_benchmark --prepare-home, under a private session bus: its time and the file
# system calls it makes (openat, pwrite64, ftruncate, fchown), and those on the suite's files alone
# (a process that only reads writes nothing to them, and creates none of them).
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
suite=$(find "$XDG_CONFIG_HOME" -name defaults.sqlite3 | head -n 1)
before=$(ls -l --time-style=+%s.%N "$(dirname "$suite")" | sort)
strace -f -e trace=openat,write,pwrite64,ftruncate,fchown,unlink,unlinkat,rename -P "$suite" -P "$suite-wal" -P "$suite-shm" -P "$suite-journal" \
  -o "$home/suite-strace.txt" "$serve" serve < "$requests" > /dev/null 2>/dev/null
after=$(ls -l --time-style=+%s.%N "$(dirname "$suite")" | sort)
echo "on the suite's files: $(grep -c 'openat' "$home/suite-strace.txt") openat;" \
  "$(grep -cE '^[0-9]+ +(write|pwrite64|ftruncate|fchown|unlink|unlinkat|rename)\(' "$home/suite-strace.txt") writing calls;" \
  "folder $( [ "$before" = "$after" ] && echo unchanged || echo changed)"
INNER
