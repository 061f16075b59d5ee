#!/usr/bin/env python3
"""Whole-process cost of `orvel-widgets render --family systemLarge` with large and hostile artwork:
wall and CPU time and peak memory (the child's resident size from wait4), from a real store
(a temporary XDG home whose snapshot holds the artwork) on a private session bus. The artworks are
made here:

  640 JPEG       a 640 x 640 baseline JPEG (the usual cover, for reference)
  4000² JPEG     4000 x 4000 baseline
  40 MP JPEG     8000 x 5000 baseline, 4:2:0
  40 MP prog.    the same, progressive (libjpeg's usual ten scans)
  4096² prog.    4096 x 4096 progressive, 4:2:0: the largest progressive file shown
  40 MP PNG      the same pixels as PNG
  40 MP WebP     the same pixels as lossy WebP
  hostile JPEG   8192 x 4882 progressive, its AC scans sent five times over (481 scans)
  68-byte PNG    a header claiming 8192 x 4096 over an empty image body

usage: bench/artwork_cost_measure.py [--widgets PATH/TO/orvel-widgets] [--runs N]
Goals: every 40 MP artwork under 80 MB and 1 s; the hostile JPEG under 1 s; the 4000² JPEG within 1.3x the
640 JPEG's wall time (the last column) and under 35 MiB.
"""
import argparse
import os
import pathlib
import re
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from render_process_measure import make_store, rerun_on_private_bus, run_measurement  # noqa: E402


def png_claiming(width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    body = bytes([0x78, 0x01, 0x01, 0x01, 0x00, 0xFE, 0xFF, 0x00, 0x00, 0x01, 0x00, 0x01])
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", body) + chunk(b"IEND", b"")


def scan_offsets(jpeg):
    """Offsets of the start-of-scan segments and of the end-of-image marker."""
    offsets, position, in_scan = [], 2, False
    while position + 1 < len(jpeg):
        marker = jpeg[position + 1]
        if jpeg[position] != 0xFF or marker == 0x00 or 0xD0 <= marker <= 0xD7:
            position += 2 if in_scan and jpeg[position] == 0xFF else 1
            continue
        if marker == 0xD9:
            break
        if marker == 0xDA:
            offsets.append(position)
            in_scan = True
        position += 2 + (jpeg[position + 2] << 8 | jpeg[position + 3])
    return offsets, position


def hostile_jpeg(scratch):
    """A progressive file of 97 scans (jpegtran takes at most 100) with its AC scans repeated: 481 scans,
    under the 500 the decoder used to allow."""
    source = scratch / "hostile-source.jpg"
    subprocess.run(["convert", "-size", "8192x4882", "gradient:#3a1c71-#ffaf7b", "-attenuate", "0.4", "+noise", "Uniform",
                    "-quality", "85", "-sampling-factor", "4:2:0", str(source)], check=True)
    script = scratch / "scans.txt"
    lines = ["0,1,2: 0-0, 0, 0;"]
    for component in range(3):
        lines += [f"{component}: {first}-{min(first + 1, 63)}, 0, 0;" for first in range(1, 64, 2)]
    script.write_text("\n".join(lines) + "\n")
    progressive = scratch / "hostile-progressive.jpg"
    subprocess.run(["jpegtran", "-scans", str(script), "-outfile", str(progressive), str(source)], check=True)
    jpeg = progressive.read_bytes()
    offsets, end = scan_offsets(jpeg)
    return jpeg[:end] + jpeg[offsets[1]:end] * 4 + jpeg[end:]


def artworks(scratch):
    master = scratch / "master.ppm"
    # A gradient under a few shapes: PNG keeps it to a size a host might send.
    subprocess.run(["convert", "-size", "8000x5000", "gradient:#2193b0-#f7797d", "-fill", "#f9d42380",
                    "-draw", "circle 4000,2500 4000,4400", "-fill", "#1e3c7290", "-draw", "rectangle 600,700 3000,4300",
                    str(master)], check=True)
    made = {}
    for name, arguments, suffix in [("640 JPEG", ["-resize", "640x640!", "-quality", "90"], "jpg"),
                                    ("4000² JPEG", ["-resize", "4000x4000!", "-quality", "90"], "jpg"),
                                    ("40 MP JPEG", ["-quality", "90", "-sampling-factor", "4:2:0"], "jpg"),
                                    ("40 MP prog.", ["-quality", "90", "-sampling-factor", "4:2:0", "-interlace", "JPEG"], "jpg"),
                                    ("4096² prog.", ["-resize", "4096x4096!", "-quality", "90", "-sampling-factor", "4:2:0",
                                                     "-interlace", "JPEG"], "jpg"),
                                    ("40 MP PNG", ["-depth", "8"], "png"),
                                    ("40 MP PNG 16", ["-depth", "16"], "png"),
                                    ("40 MP WebP", ["-quality", "85"], "webp")]:
        path = scratch / f"{name.replace(' ', '-')}.{suffix}"
        subprocess.run(["convert", str(master), *arguments, f"{'PNG24:' if name == '40 MP PNG' else ''}{path}"], check=True)
        made[name] = path.read_bytes()
    made["hostile JPEG"] = hostile_jpeg(scratch)
    made["68-byte PNG"] = png_claiming(8192, 4096)
    return made


def run_once(widgets, output, environment):
    """Wall and CPU time (ms) and peak resident size (MiB) of one render."""
    start = time.perf_counter()
    process = subprocess.Popen([widgets, "render", "--family", "systemLarge", "--scale", "2", "--output", output],
                               env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    if status != 0:
        raise SystemExit(f"render failed: {process.stderr.read()[-400:]!r}")
    process.stderr.close()
    return elapsed * 1000.0, (usage.ru_utime + usage.ru_stime) * 1000.0, usage.ru_maxrss / 1024.0


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--widgets", default=str(root / "build/release/src/app/orvel-widgets"))
    parser.add_argument("--runs", type=int, default=9)
    arguments = parser.parse_args()
    status = rerun_on_private_bus()
    if status is not None:
        return status
    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        made = artworks(scratch)
        print(f"{'artwork':<14}{'bytes':>11}{'median ms':>11}{'max ms':>9}{'CPU ms':>8}{'peak MiB':>10}{'/ 640':>7}")
        reference = None
        for index, (name, artwork) in enumerate(made.items()):
            environment = dict(os.environ, **make_store(scratch / f"home{index}", artwork))
            output = str(scratch / f"render{index}.png")
            run_once(arguments.widgets, output, environment)  # warm the page cache
            results = [run_once(arguments.widgets, output, environment) for _ in range(arguments.runs)]
            median = statistics.median(wall for wall, _, _ in results)
            reference = reference or median
            print(f"{name:<14}{len(artwork):>11}{median:>11.1f}{max(wall for wall, _, _ in results):>9.1f}"
                  f"{statistics.median(cpu for _, cpu, _ in results):>8.1f}{max(peak for _, _, peak in results):>10.1f}"
                  f"{median / reference:>7.2f}")
    return 0


if __name__ == "__main__":
    run_measurement("artwork_cost_measure", main, tools=("convert", "jpegtran", "dbus-run-session"))
