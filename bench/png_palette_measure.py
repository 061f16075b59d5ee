#!/usr/bin/env python3
"""The palette of a large PNG artwork: our bytes-to-palette beside libpng's and libspng's whole
decodes and libspng's streaming decode of the same file (in one process, fastest of several runs),
sharp (libvips) from node on the same file, and the whole `orvel-widgets palette FILE` process
(wall time and peak memory from /usr/bin/time -v). The picture is made here: a 3000 x 3000
photograph-like PNG (a plasma fractal with noise, about 16 MB), kept in bench/corpus/large/.

usage: bench/png_palette_measure.py [--build DIR] [--side N] [--runs N]
Goals: within 1.05x of the streaming decode, under 10 MiB peak at any size, ahead of sharp.
"""
import argparse
import json
import os
import pathlib
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from render_process_measure import run_measurement  # noqa: E402


def picture(root, side):
    path = root / "bench" / "corpus" / "large" / f"photo-{side}.png"
    if not path.exists():
        path.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run(["convert", "-size", f"{side}x{side}", "-seed", "7", "plasma:fractal", "-blur", "0x2", "-attenuate", "0.3",
                        "+noise", "Gaussian", f"PNG24:{path}"], check=True)
    return path


def process_figures(command, runs):
    best, peak = None, 0.0
    for _ in range(runs):
        result = subprocess.run(["/usr/bin/time", "-v", *command], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if result.returncode != 0:
            raise SystemExit(f"{command[0]} failed: {result.stderr[-400:]}")
        wall = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (?:(\d+):)?(\d+):([\d.]+)", result.stderr)
        milliseconds = (int(wall.group(1) or 0) * 3600 + int(wall.group(2)) * 60 + float(wall.group(3))) * 1000
        best = milliseconds if best is None else min(best, milliseconds)
        peak = max(peak, int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", result.stderr).group(1)) / 1024.0)
    return best, peak


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=str(root / "build/release"))
    parser.add_argument("--side", type=int, default=3000)
    parser.add_argument("--runs", type=int, default=7)
    arguments = parser.parse_args()
    build = pathlib.Path(arguments.build)
    subprocess.run(["cmake", "--build", str(build), "--target", "orvel-widgets", "orvel_artwork", "orvel_platform_image"],
                   check=True, stdout=subprocess.DEVNULL)
    widgets = next(path for path in (build / "src" / "app").rglob("orvel-widgets") if path.is_file() and os.access(path, os.X_OK))
    png = picture(root, arguments.side)
    with tempfile.TemporaryDirectory() as scratch:
        floor = pathlib.Path(scratch) / "png_palette_floor"
        libraries = subprocess.run(["pkg-config", "--libs", "spng", "libpng", "libwebp", "libwebpdemux", "libxxhash", "libisal", "zlib"],
                                   check=True, capture_output=True, text=True).stdout.split()
        subprocess.run(["c++", "-O2", "-std=c++20", f"-I{root / 'src'}", str(root / "bench" / "png_palette_floor.cpp"),
                        str(build / "src" / "liborvel_artwork.a"), str(build / "src" / "liborvel_platform_image.a"),
                        str(build / "src" / "liborvel_platform_system.a"), *libraries, "-lgif", "-ljpeg", "-o", str(floor)], check=True)
        figures = {}
        for line in subprocess.run([str(floor), str(png), str(arguments.runs)], check=True, capture_output=True, text=True).stdout.splitlines():
            name, milliseconds = line.split("\t")
            figures[name] = float(milliseconds)
    node_modules = root / "bench" / "node_modules"
    if not (node_modules / "sharp").is_dir() or not (node_modules / "colorthief-sharp").is_dir():
        subprocess.run(["npm", "ci", "--no-audit", "--no-fund", "--silent"], cwd=root / "bench", check=True)
    for line in subprocess.run(["node", str(root / "bench" / "palette_sharp.js"), str(png)], check=True, capture_output=True,
                               text=True).stdout.splitlines():
        result = json.loads(line)
        figures["node: " + result["package"]] = result["fastestMilliseconds"]
    process_milliseconds, peak = process_figures([str(widgets), "palette", str(png)], arguments.runs)

    print(f"Palette of a {arguments.side}x{arguments.side} PNG ({png.stat().st_size / 1e6:.1f} MB), fastest of {arguments.runs} runs")
    for name, milliseconds in figures.items():
        print(f"{name:<36}{milliseconds:>10.1f} ms")
    ours = figures["orvel bytes to palette"]
    streaming = figures["libspng streaming decode"]
    sharp = min(value for name, value in figures.items() if name.startswith("node: "))
    print(f"{'orvel-widgets palette FILE':<36}{process_milliseconds:>10.1f} ms {peak:>8.1f} MiB peak")
    print(f"bytes to palette / libspng streaming decode: {ours / streaming:.3f}x (goal <= 1.05x: {'met' if ours <= 1.05 * streaming else 'NOT met'})")
    print(f"bytes to palette / fastest sharp figure: {ours / sharp:.3f}x (goal < 1: {'met' if ours < sharp else 'NOT met'})")
    print(f"palette process peak: {peak:.1f} MiB (goal <= 10 MiB: {'met' if peak <= 10 else 'NOT met'})")
    return 0


if __name__ == "__main__":
    run_measurement("png_palette_measure", main, tools=("convert", "node", "npm", "c++", "pkg-config", "/usr/bin/time"))
