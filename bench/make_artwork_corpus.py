#!/usr/bin/env python3
"""Makes the palette benchmark's corpus: 640 x 640 JPEG artworks of varied gradients and shapes.

Everything is drawn here (no downloads) from a fixed seed, so every run makes the same files.
Pixels are written as PPM and encoded by ImageMagick's `convert`, mostly the way album artwork
is usually stored (baseline, 4:2:0, quality 85-95), with a few progressive and 4:4:4 files.

    bench/make_artwork_corpus.py [--count N] [--output DIR]   (default: 32 files in bench/corpus)
"""
import argparse
import math
import os
import random
import subprocess
import sys

SIDE = 640


def hsv(h, s, v):
    i = int(h * 6) % 6
    f = h * 6 - int(h * 6)
    p, q, t = v * (1 - s), v * (1 - f * s), v * (1 - (1 - f) * s)
    r, g, b = [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q)][i]
    return (r * 255, g * 255, b * 255)


def artwork(rng):
    """One picture as PPM bytes: a two-colour gradient under a few discs, bands and noise."""
    base_hue = rng.random()
    top = hsv(base_hue, rng.uniform(0.3, 1), rng.uniform(0.3, 1))
    bottom = hsv((base_hue + rng.uniform(0.1, 0.5)) % 1, rng.uniform(0.2, 1), rng.uniform(0.05, 0.8))
    angle = rng.uniform(0, math.tau)
    dx, dy = math.cos(angle), math.sin(angle)
    discs = [(rng.uniform(0, SIDE), rng.uniform(0, SIDE), rng.uniform(30, 220), hsv(rng.random(), rng.uniform(0.4, 1), rng.uniform(0.4, 1)))
             for _ in range(rng.randint(1, 5))]
    bands = [(rng.uniform(0, SIDE), rng.uniform(8, 60), hsv(rng.random(), rng.random(), rng.random())) for _ in range(rng.randint(0, 3))]
    noise = rng.uniform(0, 24)
    noise_table = [rng.uniform(-noise, noise) for _ in range(4096)]
    rows = []
    for y in range(SIDE):
        row = bytearray(SIDE * 3)
        band_colour = None
        for position, width, colour in bands:
            if abs(y - position) < width:
                band_colour = colour
        for x in range(SIDE):
            t = ((x - SIDE / 2) * dx + (y - SIDE / 2) * dy) / SIDE + 0.5
            t = min(max(t, 0.0), 1.0)
            r = top[0] + (bottom[0] - top[0]) * t
            g = top[1] + (bottom[1] - top[1]) * t
            b = top[2] + (bottom[2] - top[2]) * t
            if band_colour is not None and (x // 16) % 2 == 0:
                r, g, b = band_colour
            for cx, cy, radius, colour in discs:
                if (x - cx) ** 2 + (y - cy) ** 2 < radius * radius:
                    r, g, b = colour
            n = noise_table[(x * 7 + y * 13) & 4095]
            offset = x * 3
            row[offset] = min(255, max(0, int(r + n)))
            row[offset + 1] = min(255, max(0, int(g + n)))
            row[offset + 2] = min(255, max(0, int(b + n)))
        rows.append(bytes(row))
    return b"P6\n%d %d\n255\n" % (SIDE, SIDE) + b"".join(rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--count", type=int, default=32)
    parser.add_argument("--output", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus"))
    arguments = parser.parse_args()
    if arguments.count < 1:
        print("make_artwork_corpus: --count must be at least 1", file=sys.stderr)
        return 2
    os.makedirs(arguments.output, exist_ok=True)
    rng = random.Random(20261218)
    for index in range(arguments.count):
        picture = artwork(rng)
        options = ["-quality", str(rng.choice([85, 90, 92, 95])), "-sampling-factor", "4:2:0"]
        if index % 8 == 3:
            options += ["-interlace", "JPEG"]
        if index % 8 == 5:
            options[3] = "4:4:4"
        path = os.path.join(arguments.output, "artwork-%02d.jpg" % index)
        subprocess.run(["convert", "ppm:-", *options, "-strip", path], input=picture, check=True)
    print("wrote %d artworks to %s" % (arguments.count, arguments.output))
    return 0


if __name__ == "__main__":
    sys.exit(main())
