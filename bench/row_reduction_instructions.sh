#!/bin/sh
# Instructions of one area-average reduction for each case of row_reduction_benchmark, counted by
# callgrind inside RowReducer's row calls (the load of the machine does not change them).
#
#     bench/row_reduction_instructions.sh BUILD_DIR
set -eu
build=${1:?usage: row_reduction_instructions.sh BUILD_DIR}
output=$(mktemp -d)
trap 'rm -rf "$output"' EXIT
for case in artwork_400_to_340 sample_80_to_48 artwork_400_to_340_one_row_at_a_time; do
    # A minimum time of zero runs each case exactly once.
    valgrind --tool=callgrind --callgrind-out-file="$output/$case.out" --toggle-collect='*RowReducer::addRows*' \
        "$build/bench/row_reduction_benchmark" --benchmark_filter="^reduce/$case\$" --benchmark_min_time=0 >/dev/null 2>&1
    printf '%-40s %s\n' "$case" "$(callgrind_annotate "$output/$case.out" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')"
done
