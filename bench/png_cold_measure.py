#!/usr/bin/env python3
"""Fresh-process cost of the PNG phase of `orvel-widgets render --family systemLarge --scale 2` (a 728x764
frame), from a real store on a private session bus: each run is a new process, writing the PNG or, the
same process without drawing and encoding, the tree dump; the difference is the drawing and the PNG.
Runs of the two kinds alternate, so that a busy moment of the machine weighs on both alike.

usage: bench/png_cold_measure.py [--widgets PATH/TO/orvel-widgets] [--runs N] [--family F]
Goal: the whole process under 50 ms, and under 30 MB at its peak.
"""
import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from render_process_measure import measurement_store, rerun_on_private_bus, run_measurement, run_once  # noqa: E402


def summary(label, results):
    times = [milliseconds for milliseconds, _ in results]
    peak = max(memory for _, memory in results)
    quartiles = statistics.quantiles(times, n=4)
    print(f"{label:<8}{statistics.median(times):>10.2f}{min(times):>9.2f}{quartiles[0]:>9.2f}{quartiles[2]:>9.2f}"
          f"{peak:>10.1f}")
    return statistics.median(times), min(times)


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--widgets", default=str(root / "build/release/src/app/OrvelWidgets.appex/Contents/MacOS/orvel-widgets"))
    parser.add_argument("--runs", type=int, default=40)
    parser.add_argument("--family", default="systemLarge")
    arguments = parser.parse_args()
    if arguments.runs < 2:
        print("png_cold_measure: --runs must be at least 2", file=sys.stderr)
        return 2
    status = rerun_on_private_bus()
    if status is not None:
        return status

    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        environment, _ = measurement_store(scratch)
        png, dump = str(scratch / "frame.png"), str(scratch / "tree.json")
        for output in (png, dump):  # warm the page cache
            run_once(arguments.widgets, arguments.family, output, environment)
        png_results, dump_results = [], []
        for _ in range(arguments.runs):
            png_results.append(run_once(arguments.widgets, arguments.family, png, environment))
            dump_results.append(run_once(arguments.widgets, arguments.family, dump, environment))
        print(f"{arguments.family} at scale 2, {arguments.runs} runs each, PNG {os.path.getsize(png)} bytes")
        print(f"{'output':<8}{'median ms':>10}{'min ms':>9}{'q1 ms':>9}{'q3 ms':>9}{'peak MiB':>10}")
        png_median, png_minimum = summary("png", png_results)
        dump_median, dump_minimum = summary("json", dump_results)
        print(f"drawing and PNG: {png_median - dump_median:.2f} ms (medians), {png_minimum - dump_minimum:.2f} ms (minimums)")
    return 0


if __name__ == "__main__":
    run_measurement("png_cold_measure", main)
