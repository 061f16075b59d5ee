#!/usr/bin/env python3
"""Whole-process cost of the widget on a desktop: `orvel-widgets run` (one medium window, or several with
--windows) beside the demo host, on Xvfb with a private session bus and a temporary XDG home, compared side by side with
conky showing a comparable now-playing layout (title, artist, album, a progress bar and the elapsed
and total times, redrawn once a second).

Measured:
  - CPU of the window process while playing (one live redraw a second) and while paused, as a share
    of one core (the threads' run time from /proc over the measure; threads that end during it, such
    as a click's, are not counted, and none runs then);
  - the time of one live redraw (the window's own measure of redrawing the live elements);
  - the time from a snapshot written by the host (the file's mtime) to the new picture drawn on
    screen (the window reports when it painted a new entry);
  - the window process's peak memory (VmHWM).

usage: bench/desktop_widget_measure.py [--build BUILD_DIR] [--seconds N] [--skips N] [--windows N,N,...] [--no-conky]
Goals: CPU paused at most 0.05 % of a core whatever the number of windows; playing at most 0.2 % with
one window and 0.3 % with eight; a live redraw under 2 ms.
"""
import argparse
import json
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

BUS_NAME = "app.orvel.Orvel.widgets"
OBJECT_PATH = "/app/orvel/Orvel/widgets"
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")

CONKY_CONFIG = """conky.config = {
    out_to_x = true, own_window = true, own_window_type = 'desktop', own_window_transparent = false,
    own_window_colour = '2b1d3a', double_buffer = true, update_interval = 1.0, alignment = 'top_left',
    gap_x = 40, gap_y = 260, minimum_width = 330, minimum_height = 150, use_xft = true,
    font = 'Inter:size=11', default_color = 'white', draw_shades = false, draw_borders = false,
}
conky.text = [[
${font Inter:bold:size=14}${exec cat TITLE}${font}
${exec cat ARTIST}
${color grey}${exec cat ALBUM}${color}
${execbar echo $(( ($(date +%s) - START) * 100 / DURATION ))}
${exec t=$(( $(date +%s) - START )); printf '%d:%02d' $((t / 60)) $((t % 60))}${alignr}3:34
]]
"""


def start_xvfb():
    read_end, write_end = os.pipe()
    process = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                               pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    return process, ":" + number.decode().strip()


def start_bus(environment):
    output = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                            env=environment, capture_output=True, text=True, check=True).stdout.split()
    return output[0], int(output[1])


def cpu_seconds(pid):
    """The process's CPU time: the threads' own nanosecond counts where the kernel keeps them (the
    clock-tick count of /proc/PID/stat is too coarse for a few hundredths of a per cent), else ticks."""
    try:
        total = 0
        for task in pathlib.Path(f"/proc/{pid}/task").iterdir():
            total += int((task / "schedstat").read_text().split()[0])
        return total / 1e9
    except (OSError, ValueError, IndexError):
        fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def peak_memory_kb(pid):
    for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    return 0


def cpu_share(pid, seconds):
    start_cpu, start = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return 100.0 * (cpu_seconds(pid) - start_cpu) / (time.monotonic() - start)


def describe(environment):
    result = subprocess.run(["gdbus", "call", "--session", "--dest", BUS_NAME, "--object-path", OBJECT_PATH,
                             "--method", BUS_NAME + ".WidgetHost.Describe"], env=environment, capture_output=True, text=True)
    if result.returncode != 0:
        return None
    text = result.stdout.strip()
    # ('…',) — GVariant text of one string
    return json.loads(text[2:-3].encode().decode("unicode_escape")) if text.startswith("('") else None


def wait_for(condition, timeout, interval=0.02):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(interval)
    return None


def window(environment):
    description = describe(environment)
    return description["windows"][0] if description and description.get("windows") else None


def perform(widgets, environment, action):
    subprocess.run([widgets, "perform", "OrvelPlaybackIntent", f"action={action}"], env=environment,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)


def measure_widget(arguments, environment, container, windows):
    widgets = str(arguments.build / "src/app/orvel-widgets")
    host = subprocess.Popen([str(arguments.build / "src/app/orvel-host"), "demo"], env=environment,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    process = subprocess.Popen([widgets, "run", *["--family", "systemMedium"] * windows, "--position", "40,40"],
                               env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    results = {}
    try:
        if not wait_for(lambda: (w := window(environment)) and w["state"] == "playing", 20):
            sys.exit("the widget did not show the demo host's playback")
        time.sleep(3)  # the first renders and the heartbeat settle

        redraws_before = window(environment)["liveRedraws"]
        redraw_times = []
        start_cpu, start = cpu_seconds(process.pid), time.monotonic()
        while time.monotonic() - start < arguments.seconds:
            time.sleep(1)
            redraw_times.append(window(environment)["lastLiveRedrawMs"])
        results["cpu_playing_percent"] = 100.0 * (cpu_seconds(process.pid) - start_cpu) / (time.monotonic() - start)
        results["live_redraws_per_second"] = (window(environment)["liveRedraws"] - redraws_before) / arguments.seconds
        results["live_redraw_ms_median"] = statistics.median(redraw_times)
        results["live_redraw_ms_max"] = max(redraw_times)

        # Snapshot written by the host (a skip) to the new picture on screen.
        latencies = []
        snapshot_file = container / "playback-snapshot.json"
        for _ in range(arguments.skips):
            before = window(environment)["presentedAt"]
            perform(widgets, environment, "next")
            shown = wait_for(lambda: (w := window(environment)) and w["presentedAt"] != before and w, 5)
            if shown:
                latencies.append((shown["presentedAt"] - snapshot_file.stat().st_mtime_ns / 1e9) * 1000)
            time.sleep(0.5)
        results["snapshot_to_screen_ms_median"] = statistics.median(latencies) if latencies else None
        results["snapshot_to_screen_ms_max"] = max(latencies) if latencies else None

        perform(widgets, environment, "togglePlayback")
        if not wait_for(lambda: (w := window(environment)) and w["state"] == "paused", 5):
            sys.exit("the widget did not show the pause")
        time.sleep(2)
        results["cpu_paused_percent"] = cpu_share(process.pid, arguments.seconds)
        results["peak_memory_kb"] = peak_memory_kb(process.pid)
    finally:
        process.terminate()
        host.terminate()
        process.wait()
        host.wait()
    return results


def measure_conky(arguments, environment, scratch):
    if not shutil.which("conky"):
        return None
    (scratch / "TITLE").write_text("Northern Lights")
    (scratch / "ARTIST").write_text("Aurora Fields")
    (scratch / "ALBUM").write_text("Polar Nights")
    config = CONKY_CONFIG
    for name in ("TITLE", "ARTIST", "ALBUM"):
        config = config.replace(name, str(scratch / name))
    config = config.replace("START", str(int(time.time()) - 42)).replace("DURATION", "214")
    config_file = scratch / "conky.conf"
    config_file.write_text(config)
    process = subprocess.Popen(["conky", "-c", str(config_file)], env=environment,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(3)
        if process.poll() is not None:
            return None
        return {"cpu_percent": cpu_share(process.pid, arguments.seconds), "peak_memory_kb": peak_memory_kb(process.pid)}
    finally:
        process.terminate()
        process.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", type=pathlib.Path, default=pathlib.Path("build/release"))
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--skips", type=int, default=10)
    parser.add_argument("--windows", default="1", help="window counts to measure, e.g. 1,4,8")
    parser.add_argument("--no-conky", action="store_true")
    arguments = parser.parse_args()
    for program in ("orvel-widgets", "orvel-host"):
        if not (arguments.build / "src/app" / program).exists():
            sys.exit(f"{arguments.build}/src/app/{program} is missing: build the project first")

    counts = [int(count) for count in arguments.windows.split(",")]
    with tempfile.TemporaryDirectory(prefix="orvel-desktop-bench-") as folder:
        scratch = pathlib.Path(folder)
        (scratch / "run").mkdir(mode=0o700)
        environment = dict(os.environ, HOME=str(scratch), XDG_CONFIG_HOME=str(scratch / "config"),
                           XDG_DATA_HOME=str(scratch / "data"), XDG_RUNTIME_DIR=str(scratch / "run"),
                           GDK_BACKEND="x11", NO_AT_BRIDGE="1")
        environment.pop("WAYLAND_DISPLAY", None)
        xvfb, display = start_xvfb()
        environment["DISPLAY"] = display
        address, bus_pid = start_bus(environment)
        environment["DBUS_SESSION_BUS_ADDRESS"] = address
        try:
            widgets = [(count, measure_widget(arguments, environment, scratch / "data" / "group.app.orvel.Orvel", count))
                       for count in counts]
            conky = None if arguments.no_conky else measure_conky(arguments, environment, scratch)
        finally:
            os.kill(bus_pid, 15)
            xvfb.terminate()
            xvfb.wait()

    for count, widget in widgets:
        playing_goal = 0.2 if count == 1 else 0.3
        print(f"orvel-widgets run ({count} systemMedium window{'s' if count > 1 else ''}, {arguments.seconds:.0f} s measures):")
        print(f"  CPU while playing     {widget['cpu_playing_percent']:.3f} % of one core  (goal <= {playing_goal} %)")
        print(f"  CPU while paused      {widget['cpu_paused_percent']:.3f} % of one core  (goal <= 0.05 %)")
        print(f"  live redraws          {widget['live_redraws_per_second']:.2f} a second (first window)")
        print(f"  one live redraw       median {widget['live_redraw_ms_median']:.3f} ms, max {widget['live_redraw_ms_max']:.3f} ms  (goal < 2 ms)")
        if widget["snapshot_to_screen_ms_median"] is not None:
            print(f"  snapshot to screen    median {widget['snapshot_to_screen_ms_median']:.1f} ms, "
                  f"max {widget['snapshot_to_screen_ms_max']:.1f} ms over {arguments.skips} skips")
        print(f"  peak memory           {widget['peak_memory_kb'] / 1024:.1f} MB")
    if conky:
        print("conky (comparable text layout with a progress bar, update_interval 1 s):")
        print(f"  CPU                   {conky['cpu_percent']:.3f} % of one core")
        print(f"  peak memory           {conky['peak_memory_kb'] / 1024:.1f} MB")
    elif not arguments.no_conky:
        print("conky: not installed (apt-get install conky-std) or did not start")


if __name__ == "__main__":
    main()
