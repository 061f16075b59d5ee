#!/usr/bin/env python3
"""The PNG encoder's compression step on real frames: renders the four families at scale 2 from a
real store (as bench/render_process_measure.py does), then runs png_deflate_benchmark on them,
pinned to one processor, its cases interleaved, medians of the repetitions.

usage: bench/png_deflate_measure.py [--widgets PATH/TO/orvel-widgets] [--benchmark PATH/TO/png_deflate_benchmark]
                                    [--cpu N] [--repetitions N] [--filter REGEX]
"""
import argparse
import os
import pathlib
import subprocess
import sys
import tempfile

import render_process_measure as renders


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--widgets", default=str(root / "build/release/src/app/orvel-widgets"))
    parser.add_argument("--benchmark", default=str(root / "build/release/bench/png_deflate_benchmark"))
    parser.add_argument("--cpu", type=int, default=0)
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--filter", default=".")
    arguments = parser.parse_args()
    status = renders.rerun_on_private_bus()
    if status is not None:
        return status
    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        environment, _ = renders.measurement_store(scratch)
        frames = scratch / "frames"
        frames.mkdir()
        for family in renders.FAMILIES:
            subprocess.run([arguments.widgets, "render", "--family", family, "--scale", "2", "--output",
                            str(frames / f"{family}.png")], env=environment, check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        print(f"load: {os.getloadavg()[0]:.2f}; one CPU: {arguments.cpu}", flush=True)
        return subprocess.call(["taskset", "-c", str(arguments.cpu), arguments.benchmark,
                                f"--benchmark_filter={arguments.filter}",
                                f"--benchmark_repetitions={arguments.repetitions}", "--benchmark_min_time=0.1",
                                "--benchmark_enable_random_interleaving=true", "--benchmark_report_aggregates_only=true"],
                               env=dict(os.environ, ORVEL_PNG_FRAMES=str(frames)))


if __name__ == "__main__":
    renders.run_measurement("png_deflate_measure", main, tools=("convert", "dbus-run-session", "taskset"))
