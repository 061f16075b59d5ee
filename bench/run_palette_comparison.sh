#!/usr/bin/env bash
# Measures the artwork palette on the benchmark corpus and prints one table:
#   - our time from bytes to palette per image, beside libjpeg-turbo decoding the same files alone
#     at the same DCT scale (goal: within 1.1x of that floor);
#   - colorthief and node-vibrant on the same files in the same run (goal: at least 30x faster
#     than the faster of them);
#   - peak memory of `orvel-widgets palette FILE` (goal: under 10 MB), from /usr/bin/time -v.
# Makes the corpus (bench/make_artwork_corpus.py) and installs the npm packages into bench/ when
# they are missing. Build directory: $ORVEL_BENCH_BUILD_DIR (default build/palette-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${ORVEL_BENCH_BUILD_DIR:-build/palette-bench}"

for tool in cmake node npm python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "run_palette_comparison: $tool is needed" >&2; exit 2; }
done

if ! compgen -G "bench/corpus/*.jpg" >/dev/null; then
  bench/make_artwork_corpus.py
fi
if [ ! -d bench/node_modules/colorthief ] || [ ! -d bench/node_modules/node-vibrant ]; then
  (cd bench && npm ci --no-audit --no-fund --silent)
fi

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" --target palette_benchmark >/dev/null
widgets_built=yes
cmake --build "$build_dir" --target orvel-widgets >/dev/null 2>&1 || widgets_built=no

results="$(mktemp -d)"
trap 'rm -rf "$results"' EXIT
files=(bench/corpus/*.jpg)

"$build_dir/bench/palette_benchmark" --corpus bench/corpus --benchmark_repetitions=7 \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.5 --benchmark_enable_random_interleaving=true \
  --benchmark_format=json >"$results/ours.json" 2>/dev/null
node bench/palette_packages.js "${files[@]}" >"$results/packages.jsonl"

peak_kilobytes=""
if [ "$widgets_built" = yes ]; then
  widgets="$(find "$build_dir/src/app" -type f -name orvel-widgets -perm -u+x | head -n 1)"
  for file in "${files[@]}"; do
    /usr/bin/time -v "$widgets" palette "$file" >/dev/null 2>"$results/time.txt"
    kilobytes="$(awk -F': ' '/Maximum resident set size/ {print $2}' "$results/time.txt")"
    if [ -z "$peak_kilobytes" ] || [ "$kilobytes" -gt "$peak_kilobytes" ]; then peak_kilobytes="$kilobytes"; fi
  done
fi

python3 - "$results" "${#files[@]}" "$peak_kilobytes" <<'PYTHON'
import json, sys
results, count, peak = sys.argv[1], int(sys.argv[2]), sys.argv[3]
ours = {b["run_name"]: b["real_time"] / 1000.0 for b in json.load(open(results + "/ours.json"))["benchmarks"]
        if b.get("aggregate_name") == "median"}
packages = [json.loads(line) for line in open(results + "/packages.jsonl")]
floor, palette = ours["DecodeScaledJpegOnly"], ours["BytesToPalette"]
fastest = min(packages, key=lambda p: p["millisecondsPerImage"])
print("Artwork palette on %d 640x640 JPEG artworks (per image, medians)" % count)
print("%-44s %12s" % ("", "ms/image"))
print("%-44s %12.3f" % ("libjpeg-turbo scaled decode alone (floor)", floor))
print("%-44s %12.3f" % ("orvel thumbnail (decode + area average)", ours["DecodeThumbnail"]))
print("%-44s %12.3f" % ("orvel bytes to palette", palette))
print("%-44s %12.6f" % ("orvel cached palette (same bytes again)", ours["CachedPaletteHit"] / 1000.0))
for package in packages:
    print("%-44s %12.3f" % (package["package"] + " (node " + "bytes to palette)", package["millisecondsPerImage"]))
print()
ratio = palette / floor
speedup = fastest["millisecondsPerImage"] / palette
print("bytes to palette / decode alone: %.3fx (goal <= 1.1x): %s" % (ratio, "met" if ratio <= 1.1 else "NOT met"))
print("faster than %s: %.1fx (goal >= 30x): %s" % (fastest["package"], speedup, "met" if speedup >= 30 else "NOT met"))
if peak:
    megabytes = int(peak) / 1024.0
    print("orvel-widgets palette peak memory: %.1f MB (goal < 10 MB): %s" % (megabytes, "met" if megabytes < 10 else "NOT met"))
else:
    print("orvel-widgets palette peak memory: not measured (orvel-widgets did not build)")
PYTHON
