#!/usr/bin/env python3
"""Whole-process footprint of `orvel-widgets`: wall time and peak memory (/usr/bin/time's "Maximum resident
set size"; VmHWM for the window process) per command, from a real store (a
temporary XDG home with a snapshot holding a 640x640 JPEG artwork and a fresh heartbeat) on a
private session bus:

  palette FILE            the 640x640 JPEG
  timeline                --family systemLarge
  render --family F       every family at scale 2, PNG output
  run                     one medium window on Xvfb for --window-seconds (peak memory only)

usage: bench/process_footprint.py [--widgets PATH/TO/orvel-widgets] [--runs N] [--window-seconds S]
Goals: palette under 10 MB; render under 50 ms and under 30 MB.
"""
import argparse
import os
import pathlib
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from render_process_measure import FAMILIES, measurement_store, rerun_on_private_bus, run_measurement  # noqa: E402
from desktop_widget_measure import start_xvfb  # noqa: E402


def run_once(command, environment, scratch):
    # The peak comes from /usr/bin/time: a child forked from Python would count Python's own
    # pages, since the kernel keeps the high-water mark across exec.
    report = scratch / "time.txt"
    start = time.perf_counter()
    process = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", str(report), *command], env=environment,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if process.returncode != 0:
        raise SystemExit(f"{' '.join(command)} failed with status {process.returncode}")
    return elapsed * 1000.0, int(report.read_text().split()[-1]) / 1024.0  # ms, MiB


def measure(label, command, environment, runs, scratch):
    run_once(command, environment, scratch)  # warm the page cache
    results = [run_once(command, environment, scratch) for _ in range(runs)]
    times = [milliseconds for milliseconds, _ in results]
    peak = max(memory for _, memory in results)
    print(f"{label:<24}{statistics.median(times):>10.1f}{min(times):>9.1f}{max(times):>9.1f}{peak:>10.1f}", flush=True)


def measure_window(widgets, environment, seconds):
    xvfb, display = start_xvfb()
    try:
        window_environment = dict(environment, DISPLAY=display, GDK_BACKEND="x11")
        window_environment.pop("WAYLAND_DISPLAY", None)
        process = subprocess.Popen([widgets, "run"], env=window_environment,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(seconds)
        # VmHWM: the window process's own high-water mark (the kernel starts it afresh at exec).
        peak = "?"
        with open(f"/proc/{process.pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    peak = f"{int(line.split()[1]) / 1024.0:.1f}"
        process.send_signal(signal.SIGTERM)
        process.wait()
        label = f"run (medium, {seconds:g} s)"
        print(f"{label:<24}{'':>10}{'':>9}{'':>9}{peak:>10}", flush=True)
    finally:
        xvfb.terminate()
        xvfb.wait()


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--widgets", default=str(root / "build/release/src/app/orvel-widgets"))
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--window-seconds", type=float, default=30.0)
    arguments = parser.parse_args()
    status = rerun_on_private_bus()
    if status is not None:
        return status

    widgets = arguments.widgets
    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        environment, artwork_path = measurement_store(scratch)
        print(f"{'command':<24}{'median ms':>10}{'min ms':>9}{'max ms':>9}{'peak MiB':>10}")
        measure("palette", [widgets, "palette", str(artwork_path)], environment, arguments.runs, scratch)
        measure("timeline", [widgets, "timeline", "--family", "systemLarge"], environment, arguments.runs, scratch)
        for family in FAMILIES:
            output = str(scratch / f"{family}.png")
            measure(f"render {family}", [widgets, "render", "--family", family, "--scale", "2", "--output", output],
                    environment, arguments.runs, scratch)
        if arguments.window_seconds > 0:
            measure_window(widgets, environment, arguments.window_seconds)
    return 0


if __name__ == "__main__":
    run_measurement("process_footprint", main, ("convert", "Xvfb", "dbus-run-session"))
