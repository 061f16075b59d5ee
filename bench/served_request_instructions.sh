#!/bin/sh
# Instructions per served timeline request (bench/served_request_benchmark --requests), counted by
# callgrind under a private session bus; they do not depend on the machine's load. Kernel time
# is not in them: bench/serve_request_measure.sh counts the system calls.
#   bench/served_request_instructions.sh BUILD_DIR [N]
set -eu
build=${1:?usage: served_request_instructions.sh BUILD_DIR [N]}
count=${2:-200}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
dbus-run-session -- valgrind --tool=callgrind --callgrind-out-file="$out/callgrind" --toggle-collect='*answerRequests*' \
  "$build/bench/served_request_benchmark" --requests "$count" > "$out/log" 2>&1
total=$(sed -n 's/^summary: //p; s/^totals: //p' "$out/callgrind" | head -n 1)
echo "served timeline request: $((total / count)) instructions a request"
