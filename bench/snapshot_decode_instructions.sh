#!/bin/sh
# Instructions per decode of the snapshot documents, ours beside simdjson on-demand, counted by
# callgrind (they do not depend on the machine's load). Both calls of decodeMany are counted, the
# one warm-up decode and the N measured, so the total is shared among N + 1.
#   bench/snapshot_decode_instructions.sh BUILD_DIR [N]
set -eu
build=${1:?usage: snapshot_decode_instructions.sh BUILD_DIR [N]}
count=${2:-200}
benchmark="$build/bench/snapshot_decode_benchmark"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for size in 0 1; do
  for decoder in ours simdjson; do
    valgrind --tool=callgrind --callgrind-out-file="$out/$decoder.$size" --toggle-collect='*decodeMany*' \
      "$benchmark" --decodes "$decoder" "$size" "$count" > "$out/log" 2>&1
    total=$(sed -n 's/^summary: //p; s/^totals: //p' "$out/$decoder.$size" | head -n 1)
    # decodeMany runs count + 1 times in all.
    echo "document $size, $decoder: $((total / (count + 1))) instructions a decode"
  done
done
