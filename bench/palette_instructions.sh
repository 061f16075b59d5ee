#!/bin/sh
# Instructions of the scaled-decode floor and of our bytes-to-palette for one corpus image, per
# call, counted by callgrind (the load of the machine does not change them). The pair runs 40
# times after a warm-up, so that first-call costs (tables, lazy set-up) are spread as in the
# timed benchmark.
#
#     bench/palette_instructions.sh BUILD_DIR [IMAGE ...]   (default: artwork-17)
set -eu
build=${1:?usage: palette_instructions.sh BUILD_DIR [IMAGE ...]}
shift
[ $# -gt 0 ] || set -- artwork-17
corpus=$(dirname "$0")/corpus
output=$(mktemp -d)
trap 'rm -rf "$output"' EXIT
count() {  # collected functions (a pattern), the function whose calls divide, image
    valgrind --tool=callgrind --callgrind-out-file="$output/out" --toggle-collect="$1" \
        "$build/bench/palette_benchmark" --corpus "$corpus" --benchmark_filter="^PairedFloorAndPaletteOf/$3\$" \
        --benchmark_min_time=40x >/dev/null 2>&1
    callgrind_annotate --inclusive=yes --tree=caller "$output/out" 2>/dev/null | awk -v name="$2" '
        /PROGRAM TOTALS/ { gsub(",", "", $1); total = $1 }
        /^ *[0-9,]+ .* < / { match($0, /\(([0-9]+)x\)/); calls += substr($0, RSTART + 1, RLENGTH - 3); next }
        /^ *[0-9,]+ .* \*  / { if (index($0, name) && !done) { done = 1; found = calls } calls = 0; next }
        { calls = 0 }
        END { print total, (found > 0 ? found : 1) }'
}
printf '%-12s %12s %12s %8s\n' image floor palette ratio
for image in "$@"; do
    set -- $(count 'tjDecompress*' ':tjDecompress2 ' "$image")
    floor=$(( $1 / $2 ))
    set -- $(count 'orvel::extractArtworkPalette*' ':orvel::extractArtworkPalette(' "$image")
    palette=$(( $1 / $2 ))
    printf '%-12s %12d %12d %8s\n' "$image" "$floor" "$palette" "$(echo "scale=3; $palette / $floor" | bc)"
done
