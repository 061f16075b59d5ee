#!/usr/bin/env python3
"""Whole-process cost of `orvel-widgets render`: wall time, CPU time (user + system, every thread)
and peak memory per family at scale 2, from a real store (a temporary XDG home holding a snapshot
with a 640x640 JPEG artwork and a fresh heartbeat), on a private session bus.

usage: bench/render_process_measure.py [--widgets PATH/TO/orvel-widgets] [--runs N] [--cpu N]
                                       [--family F ...] [--against PATH/TO/other/orvel-widgets]

--cpu N pins every render to processor N, the one-CPU figure: this script pins itself and the
renders inherit it, so that no launcher's own start is counted (taskset's is about 0.8 ms of CPU).
--against runs a second build's renders interleaved with the first's, run for run, so that both
see the same load.
"""
import argparse
import base64
import json
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

FAMILIES = ["systemSmall", "systemMedium", "systemLarge", "systemExtraLarge"]
REFERENCE_DATE_OFFSET = 978307200.0
GROUP = "group.app.orvel.Orvel"


def make_store(home, artwork):
    config, data = home / "config", home / "data"
    container = data / GROUP
    container.mkdir(parents=True)
    config.mkdir()
    thumbnail = home / "thumb.jpg"
    subprocess.run(["convert", "-size", "64x64", "gradient:#2193b0-#6dd5ed", str(thumbnail)], check=True)
    thumb = base64.b64encode(thumbnail.read_bytes()).decode("ascii")
    now = time.time()
    snapshot = {
        "updatedAt": now - REFERENCE_DATE_OFFSET - 30, "state": "playing", "title": "Golden Hour",
        "artist": "The Daylight Choir", "album": "Summer Tapes", "artworkData": base64.b64encode(artwork).decode("ascii"),
        "progressMs": 61500, "durationMs": 214000, "isSaved": True,
        "device": {"id": "5fa1c0de", "name": "Living Room", "type": "Speaker", "supportsVolume": True, "volumePercent": 65},
        "upNext": [{"id": f"item{index}", "title": f"Queued song {index}", "subtitle": "Some Artist", "thumbnailData": thumb}
                   for index in range(7)],
    }
    (container / "playback-snapshot.json").write_text(json.dumps(snapshot))
    # A heartbeat far in the future keeps the host counted as active for the whole run.
    (container / "host-heartbeat.txt").write_text(f"{now + 3600:.3f}")
    return {"HOME": str(home), "XDG_CONFIG_HOME": str(config), "XDG_DATA_HOME": str(data)}


def run_measurement(name, main, tools=("convert", "dbus-run-session")):
    """Exits with main()'s status, or with 2 when a tool the measurement needs is missing."""
    for tool in tools:
        if shutil.which(tool) is None:
            print(f"{name}: {tool} is needed", file=sys.stderr)
            sys.exit(2)
    sys.exit(main())


def rerun_on_private_bus():
    """Runs this script again inside a private session bus, so that the liveness query never reaches
    a real one; the exit status to return, or None when already inside."""
    if "DBUS_SESSION_BUS_ADDRESS" in os.environ and os.environ.get("ORVEL_MEASURE_PRIVATE_BUS") == "1":
        return None
    environment = dict(os.environ, ORVEL_MEASURE_PRIVATE_BUS="1")
    return subprocess.call(["dbus-run-session", "--", sys.executable, *sys.argv], env=environment)


def measurement_store(scratch):
    """A 640x640 JPEG artwork in `scratch` and a store holding it; (environment, artwork path)."""
    artwork_path = scratch / "artwork.jpg"
    subprocess.run(["convert", "-size", "640x640", "-seed", "7", "plasma:fractal", "-blur", "0x2",
                    "-quality", "90", str(artwork_path)], check=True)
    return dict(os.environ, **make_store(scratch / "home", artwork_path.read_bytes())), artwork_path


def run_measured(widgets, family, output, environment):
    """(wall ms, CPU ms, peak MiB) of one render process."""
    command = [widgets, "render", "--family", family, "--scale", "2", "--output", output]
    start = time.perf_counter()
    process = subprocess.Popen(command, env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    if status != 0:
        raise SystemExit(f"render of {family} failed with status {status}")
    return elapsed * 1000.0, (usage.ru_utime + usage.ru_stime) * 1000.0, usage.ru_maxrss / 1024.0


def run_once(widgets, family, output, environment):
    wall, _, memory = run_measured(widgets, family, output, environment)
    return wall, memory  # ms, MiB


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--widgets", default=str(root / "build/release/src/app/orvel-widgets"))
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--cpu", type=int, help="pin every render to this processor")
    parser.add_argument("--family", action="append", choices=FAMILIES, help="only these families")
    parser.add_argument("--against", help="another build's orvel-widgets, run interleaved with the first")
    arguments = parser.parse_args()
    status = rerun_on_private_bus()
    if status is not None:
        return status
    if arguments.cpu is not None:
        try:
            os.sched_setaffinity(0, {arguments.cpu})
        except (OSError, ValueError) as error:
            print(f"render_process_measure: cannot run on processor {arguments.cpu}: {error}", file=sys.stderr)
            return 2

    builds = [arguments.widgets] + ([arguments.against] if arguments.against else [])
    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        environment, _ = measurement_store(scratch)
        print(f"load: {os.getloadavg()[0]:.2f}; " + ("one CPU: " + str(arguments.cpu) if arguments.cpu is not None else "all CPUs"))
        print(f"{'family':<18}{'build':>6}{'wall med':>10}{'wall min':>10}{'CPU med':>9}{'CPU min':>9}{'CPU max':>9}{'peak MiB':>10}")
        for family in arguments.family or FAMILIES:
            output = str(scratch / f"{family}.png")
            results = {build: [] for build in builds}
            for build in builds:
                run_measured(build, family, output, environment)  # warm the page cache
            for _ in range(arguments.runs):
                for build in builds:
                    results[build].append(run_measured(build, family, output, environment))
            for index, build in enumerate(builds):
                walls = [wall for wall, _, _ in results[build]]
                cpus = [cpu for _, cpu, _ in results[build]]
                peak = max(memory for _, _, memory in results[build])
                print(f"{family:<18}{index:>6}{statistics.median(walls):>10.1f}{min(walls):>10.1f}"
                      f"{statistics.median(cpus):>9.1f}{min(cpus):>9.1f}{max(cpus):>9.1f}{peak:>10.1f}")
        for index, build in enumerate(builds):
            print(f"build {index}: {build}")
    return 0


if __name__ == "__main__":
    run_measurement("render_process_measure", main)
