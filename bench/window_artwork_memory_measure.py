#!/usr/bin/env python3
"""Resident memory of the widget window across a change of artwork: `orvel-widgets run` (one window)
on Xvfb with a private session bus and a temporary XDG home whose snapshot holds a 640 x 640 JPEG
cover; the snapshot is then replaced by one with a 4000 x 4000 JPEG cover and back, a few times,
and VmRSS is read from /proc once each new picture is on screen and the window has settled.

usage: bench/window_artwork_memory_measure.py [--build BUILD_DIR] [--family F] [--cycles N] [--settle S]
Goal: after returning to the 640 cover, VmRSS back at its first 640 figure (within 0.5 MB of the
same cover's second frame, which holds what any second frame costs).
"""
import argparse
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from desktop_widget_measure import start_bus, start_xvfb, wait_for, window  # noqa: E402
from render_process_measure import make_store  # noqa: E402

REFERENCE_DATE_OFFSET = 978307200.0


def memory_kb(pid, field):
    for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith(field + ":"):
            return int(line.split()[1])
    return 0


def cover(scratch, side):
    path = scratch / f"cover-{side}.jpg"
    subprocess.run(["convert", "-size", f"{side}x{side}", "gradient:#2193b0-#f7797d", "-fill", "#f9d42380",
                    "-draw", f"circle {side // 2},{side // 2} {side // 2},{side * 9 // 10}", "-attenuate", "0.3",
                    "+noise", "Uniform", "-quality", "90", str(path)], check=True)
    return path.read_bytes()


def show(snapshot_file, artwork_bytes, title, environment):
    """Writes the snapshot with this artwork (as the host does: a new file renamed over the old) and
    waits until the window has presented it."""
    import base64
    before = (window(environment) or {}).get("presentedAt")
    snapshot = json.loads(snapshot_file.read_text())
    snapshot.update(title=title, updatedAt=time.time() - REFERENCE_DATE_OFFSET,
                    artworkData=base64.b64encode(artwork_bytes).decode("ascii"))
    temporary = snapshot_file.with_suffix(".new")
    temporary.write_text(json.dumps(snapshot))
    os.replace(temporary, snapshot_file)
    if not wait_for(lambda: (w := window(environment)) and w.get("presentedAt") != before and w.get("title", title) == title, 15):
        sys.exit(f"the window did not show the snapshot titled {title!r}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", type=pathlib.Path, default=pathlib.Path("build/release"))
    parser.add_argument("--family", default="systemLarge")
    parser.add_argument("--cycles", type=int, default=3)
    parser.add_argument("--settle", type=float, default=2.0, help="seconds to wait after a picture is shown")
    arguments = parser.parse_args()
    widgets = arguments.build / "src/app/orvel-widgets"
    if not widgets.exists():
        sys.exit(f"{widgets} is missing: build the project first")

    with tempfile.TemporaryDirectory(prefix="orvel-window-memory-") as folder:
        scratch = pathlib.Path(folder)
        small, large = cover(scratch, 640), cover(scratch, 4000)
        environment = dict(os.environ, **make_store(scratch / "home", small))
        (scratch / "run").mkdir(mode=0o700)
        environment.update(XDG_RUNTIME_DIR=str(scratch / "run"), GDK_BACKEND="x11", NO_AT_BRIDGE="1")
        environment.pop("WAYLAND_DISPLAY", None)
        snapshot_file = pathlib.Path(environment["XDG_DATA_HOME"]) / "group.app.orvel.Orvel" / "playback-snapshot.json"
        xvfb, display = start_xvfb()
        environment["DISPLAY"] = display
        address, bus_pid = start_bus(environment)
        environment["DBUS_SESSION_BUS_ADDRESS"] = address
        process = None
        rows = []
        try:
            process = subprocess.Popen([str(widgets), "run", "--family", arguments.family, "--position", "40,40"],
                                       env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if not wait_for(lambda: (w := window(environment)) and w.get("presentedAt"), 20):
                sys.exit("the window did not show the first snapshot")
            time.sleep(arguments.settle)
            rows.append(("640² cover (start)", memory_kb(process.pid, "VmRSS")))
            # The same cover under another title: what a second frame costs whatever its artwork
            # (the X server's shared-memory upload segments, the allocator's first arenas).
            show(snapshot_file, small, "Small cover, new title", environment)
            time.sleep(arguments.settle)
            rows.append(("640² cover (new title)", memory_kb(process.pid, "VmRSS")))
            for cycle in range(1, arguments.cycles + 1):
                show(snapshot_file, large, f"Large cover {cycle}", environment)
                time.sleep(arguments.settle)
                rows.append((f"4000² cover ({cycle})", memory_kb(process.pid, "VmRSS")))
                show(snapshot_file, small, f"Small cover {cycle}", environment)
                time.sleep(arguments.settle)
                rows.append((f"640² cover again ({cycle})", memory_kb(process.pid, "VmRSS")))
            peak = memory_kb(process.pid, "VmHWM")
        finally:
            if process:
                process.terminate()
                process.wait()
            os.kill(bus_pid, 15)
            xvfb.terminate()
            xvfb.wait()

    print(f"orvel-widgets run --family {arguments.family}: VmRSS after each picture is shown and {arguments.settle:g} s pass")
    for label, kilobytes in rows:
        print(f"  {label:<24}{kilobytes / 1024:>8.1f} MB")
    baseline, repainted, last = rows[0][1], rows[1][1], rows[-1][1]
    print(f"  peak (VmHWM)            {peak / 1024:>8.1f} MB")
    print(f"back on the 640² cover: {(last - baseline) / 1024:+.1f} MB against the start, "
          f"{(last - repainted) / 1024:+.1f} MB against the same cover's second frame")
    return 0


if __name__ == "__main__":
    sys.exit(main())
