#!/usr/bin/env bash
# Measures the artwork palette on the benchmark corpus and prints one table:
#   - our time from bytes to palette per image, beside libjpeg-turbo decoding the same files alone
#     at the same DCT scale (goal: within 1.1x of that floor over the corpus, 1.05x on each image);
#   - colorthief (2.4.0, pure JavaScript; 3.5.0, decoding through sharp) and node-vibrant on the
#     same files in the same run (goal: at least 30x faster than the fastest of them);
#   - peak memory of `orvel-widgets palette FILE` (goal: under 10 MB), from /usr/bin/time -v.
# Makes the corpus (bench/make_artwork_corpus.py) and installs the npm packages into bench/ when
# they are missing. Build directory: $ORVEL_BENCH_BUILD_DIR (default build/palette-bench).
# The same ratio image by image in instructions, which the load of a shared machine does not
# move: bench/palette_instructions.sh BUILD_DIR [IMAGE ...].
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${ORVEL_BENCH_BUILD_DIR:-build/palette-bench}"

for tool in cmake node npm python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "run_palette_comparison: $tool is needed" >&2; exit 2; }
done

if ! compgen -G "bench/corpus/*.jpg" >/dev/null; then
  bench/make_artwork_corpus.py
fi
if [ ! -d bench/node_modules/colorthief ] || [ ! -d bench/node_modules/colorthief-sharp ] || [ ! -d bench/node_modules/node-vibrant ]; then
  (cd bench && npm ci --no-audit --no-fund --silent)
fi

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" --target palette_benchmark >/dev/null
widgets_built=yes
cmake --build "$build_dir" --target orvel-widgets >/dev/null 2>&1 || widgets_built=no

results="$(mktemp -d)"
trap 'rm -rf "$results"' EXIT
files=(bench/corpus/*.jpg)

"$build_dir/bench/palette_benchmark" --corpus bench/corpus --benchmark_repetitions=9 \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.5 --benchmark_enable_random_interleaving=true \
  --benchmark_format=json >"$results/ours.json" 2>/dev/null
node bench/palette_packages.js "${files[@]}" >"$results/packages.jsonl"

# The largest peak resident size of a program over every corpus file.
peak_over_corpus() {
  local peak="" kilobytes
  for file in "${files[@]}"; do
    /usr/bin/time -v "$@" "$file" >/dev/null 2>"$results/time.txt"
    kilobytes="$(awk -F': ' '/Maximum resident set size/ {print $2}' "$results/time.txt")"
    if [ -z "$peak" ] || [ "$kilobytes" -gt "$peak" ]; then peak="$kilobytes"; fi
  done
  echo "$peak"
}
peak_kilobytes=""
if [ "$widgets_built" = yes ]; then
  widgets="$(find "$build_dir/src/app" -type f -name orvel-widgets -perm -u+x | head -n 1)"
  peak_kilobytes="$(peak_over_corpus "$widgets" palette)"
fi
cmake --build "$build_dir" --target orvel_artwork orvel_platform_image orvel_platform_system >/dev/null
c++ -O2 -std=c++20 -Isrc bench/palette_path_alone.cpp "$build_dir/src/liborvel_artwork.a" "$build_dir/src/liborvel_platform_image.a" \
  "$build_dir/src/liborvel_platform_system.a" $(pkg-config --libs spng libwebp libwebpdemux libxxhash libisal zlib) -lgif -ljpeg \
  -o "$results/palette_path_alone"
alone_kilobytes="$(peak_over_corpus "$results/palette_path_alone")"

python3 - "$results" "${#files[@]}" "$peak_kilobytes" "$alone_kilobytes" <<'PYTHON'
import json, sys
results, count, peak, alone = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
ours, paired = {}, {}
for b in json.load(open(results + "/ours.json"))["benchmarks"]:
    ours.setdefault(b["run_name"], {})[b.get("aggregate_name")] = b["real_time"] / 1000.0
    if b["run_name"] == "PairedFloorAndPalette":
        paired[b.get("aggregate_name")] = b
packages = [json.loads(line) for line in open(results + "/packages.jsonl")]
print("Artwork palette on %d 640x640 JPEG artworks, milliseconds per image" % count)
print("(fastest: the fastest of several passes over the corpus; typical: median / mean of the passes;")
print(" the ratio to the floor comes from the paired rows, which time both on each image back to back)")
print("%-44s %10s %10s" % ("", "fastest", "typical"))
rows = [("libjpeg-turbo scaled decode alone (floor)", "DecodeScaledJpegOnly"), ("orvel thumbnail (decode + area average)", "DecodeThumbnail"),
        ("orvel bytes to palette", "BytesToPalette")]
for label, name in rows:
    print("%-44s %10.3f %10.3f" % (label, ours[name]["min"], ours[name]["median"]))
print("%-44s %10.3f %10.3f" % ("paired, image by image: floor", paired["min"]["floor_us"] / 1000.0, paired["median"]["floor_us"] / 1000.0))
print("%-44s %10.3f %10.3f" % ("paired, image by image: bytes to palette", paired["min"]["palette_us"] / 1000.0,
                                 paired["median"]["palette_us"] / 1000.0))
print("%-44s %10.4f %10.4f" % ("orvel cached palette (same bytes again)", ours["CachedPaletteHit"]["min"] / 1000.0,
                                 ours["CachedPaletteHit"]["median"] / 1000.0))
palette = ours["BytesToPalette"]
for package in packages:
    print("%-44s %10.3f %10.3f   (%.1fx / %.1fx our time)" % (
        "node: " + package["package"], package["fastestPassMillisecondsPerImage"], package["millisecondsPerImage"],
        package["fastestPassMillisecondsPerImage"] / palette["min"], package["millisecondsPerImage"] / palette["median"]))
print()
for measure, ours_key, theirs_key in (("fastest", "min", "fastestPassMillisecondsPerImage"), ("typical", "median", "millisecondsPerImage")):
    # Paired measurement: the floor and the palette of each image back to back.
    ratio = paired[ours_key]["ratio"]
    fastest = min(packages, key=lambda p: p[theirs_key])
    speedup = fastest[theirs_key] / palette[ours_key]
    print("%s: bytes to palette / decode alone %.3fx (goal <= 1.1x: %s); %.1fx faster than the fastest package, %s (goal >= 30x: %s)"
          % (measure, ratio, "met" if ratio <= 1.1 else "NOT met", speedup, fastest["package"], "met" if speedup >= 30 else "NOT met"))
# Image by image: each image's floor and palette timed back to back on their own.
per_image = {}
for b in json.load(open(results + "/ours.json"))["benchmarks"]:
    if b["run_name"].startswith("PairedFloorAndPaletteOf/") and b.get("aggregate_name") == "median":
        per_image[b["run_name"].split("/", 1)[1]] = b["ratio"]
if per_image:
    ordered = sorted(per_image.values())
    worst = max(per_image, key=per_image.get)
    median = ordered[len(ordered) // 2] if len(ordered) % 2 else (ordered[len(ordered) // 2 - 1] + ordered[len(ordered) // 2]) / 2
    print("image by image: median %.3fx, worst %.3fx (%s); goal <= 1.05x on every image: %s"
          % (median, per_image[worst], worst, "met" if per_image[worst] <= 1.05 else "NOT met"))
if peak:
    megabytes = int(peak) / 1024.0
    print("orvel-widgets palette peak memory: %.1f MB (goal < 10 MB: %s)" % (megabytes, "met" if megabytes < 10 else "NOT met"))
else:
    print("orvel-widgets palette peak memory: not measured (orvel-widgets did not build)")
print("the same path linked with nothing else:  %.1f MB" % (int(alone) / 1024.0))
PYTHON
