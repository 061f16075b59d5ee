#!/usr/bin/python3
# Debian's interpreter: python3-gi belongs to it.
"""The MPRIS bridge (`orvel-host mpris`) measured on a private session bus, with playerctld
(playerctl's daemon) following the same players side by side:

  change to snapshot   a player's PropertiesChanged (a new title) to the snapshot file holding it;
                       for playerctld, to its own PropertiesChanged passing the change on
  press to player      a command appended to the pending list the way the widget does it (one
                       immediate transaction) to the player's PlayPause arriving
  CPU                  each daemon's CPU time over --cpu-seconds with two real mpv players, one
                       playing and one paused, and nothing else happening
  peak memory          the bridge's VmHWM after the changes with a file:// cover (a 3000x3000 JPEG), again
                       after the same cover served over http:// from 127.0.0.1, and after all of it

The player for the first two is this script itself (GDBus through python3-gi), so that the moment
of each change is known exactly.

usage: bench/mpris_bridge_measure.py [--host PATH/TO/orvel-host] [--changes N] [--cpu-seconds S]
Goals: change to snapshot median under 50 ms; press to player median under 150 ms; CPU under
0.1 % of a core; peak memory under 15 MB.
"""
import argparse
import functools
import http.server
import json
import os
import pathlib
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import uuid

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from render_process_measure import REFERENCE_DATE_OFFSET, GROUP, rerun_on_private_bus, run_measurement  # noqa: E402

from gi.repository import Gio, GLib  # noqa: E402

XML = """<node>
  <interface name="org.mpris.MediaPlayer2">
    <property name="Identity" type="s" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="PlayPause"/><method name="Next"/><method name="Previous"/>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
</node>"""
PATH = "/org/mpris/MediaPlayer2"
PLAYER = "org.mpris.MediaPlayer2.Player"


class MeasuredPlayer:
    """org.mpris.MediaPlayer2.bench: a player whose every change is stamped."""

    def __init__(self, connection, art_url):
        self.connection = connection
        self.title = "Start"
        self.status = "Playing"
        self.art_url = art_url
        self.play_pause_at = []
        node = Gio.DBusNodeInfo.new_for_xml(XML)
        for interface in node.interfaces:
            connection.register_object(PATH, interface, self.call, self.get, None)
        self.owned = False
        Gio.bus_own_name_on_connection(connection, "org.mpris.MediaPlayer2.bench", Gio.BusNameOwnerFlags.NONE,
                                       lambda *_: setattr(self, "owned", True), None)

    def metadata(self):
        return GLib.Variant("a{sv}", {"mpris:trackid": GLib.Variant("o", "/bench/" + str(abs(hash(self.title)))),
                                      "xesam:title": GLib.Variant("s", self.title),
                                      "xesam:artist": GLib.Variant("as", ["Bench"]),
                                      "mpris:length": GLib.Variant("x", 600_000_000),
                                      "mpris:artUrl": GLib.Variant("s", self.art_url)})

    def values(self, interface):
        if interface == "org.mpris.MediaPlayer2":
            return {"Identity": GLib.Variant("s", "Bench"), "HasTrackList": GLib.Variant("b", False)}
        return {"PlaybackStatus": GLib.Variant("s", self.status), "Metadata": self.metadata(),
                "Volume": GLib.Variant("d", 0.5), "Position": GLib.Variant("x", 1_000_000),
                "CanGoNext": GLib.Variant("b", True), "CanGoPrevious": GLib.Variant("b", True),
                "CanPlay": GLib.Variant("b", True), "CanPause": GLib.Variant("b", True),
                "CanControl": GLib.Variant("b", True)}

    def get(self, connection, sender, path, interface, name):
        return self.values(interface).get(name)

    def call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "PlayPause":
            self.play_pause_at.append(time.perf_counter())
            self.status = "Paused" if self.status == "Playing" else "Playing"
            self.emit(["PlaybackStatus"])
        invocation.return_value(None)

    def emit(self, names):
        values = self.values(PLAYER)
        self.connection.emit_signal(None, PATH, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                    GLib.Variant("(sa{sv}as)", (PLAYER, {name: values[name] for name in names}, [])))
        self.connection.flush_sync(None)

    def change_title(self, title):
        self.title = title
        self.emit(["Metadata"])


class QuietFileHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *_):
        pass


def spin(seconds, until=lambda: False):
    """Runs the main context for up to `seconds`, checking `until` between events; True when it held."""
    context = GLib.MainContext.default()
    deadline = time.perf_counter() + seconds
    while time.perf_counter() < deadline:
        while context.iteration(False):
            pass
        if until():
            return True
        time.sleep(0.0002)
    return until()


CPU_ACCOUNTING = pathlib.Path("/sys/fs/cgroup/cpuacct")


def cpu_clock(pid):
    """A reader of the process's CPU seconds. Clock ticks (10 ms) cannot tell 0.09 % from 0.1 % over a
    minute, and the threads' own nanosecond clocks lose a thread that ends; where a CPU-accounting
    cgroup can be made (root on cgroup v1), the process is moved into one of its own, which counts
    every thread in nanoseconds. Returns the reader and what it counts in."""
    group = CPU_ACCOUNTING / f"orvel-bench-{pid}"
    try:
        group.mkdir()
        for task in pathlib.Path(f"/proc/{pid}/task").iterdir():
            (group / "tasks").write_text(task.name)
        return (lambda: int((group / "cpuacct.usage").read_text()) / 1e9), "nanoseconds", group
    except OSError:
        def ticks():
            fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        return ticks, "clock ticks", None


def memory_line(pid):
    """Peak resident memory, and now: resident, its anonymous (the process's own) part, proportional, and
    private (pages no other process maps: anonymous memory, and libraries nothing else here uses)."""
    status = {line.split(":")[0]: line.split()[1] for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines()
              if line.startswith(("VmHWM", "VmRSS", "RssAnon"))}
    rollup = {line.split(":")[0]: line.split()[1] for line in pathlib.Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines()[1:]}
    mib = lambda kilobytes: int(kilobytes) / 1024.0  # noqa: E731
    return (f"peak RSS (VmHWM) {mib(status['VmHWM']):.1f} MiB; now RSS {mib(status['VmRSS']):.1f}, "
            f"anonymous {mib(status['RssAnon']):.1f}, PSS {mib(rollup['Pss']):.1f}, "
            f"private {mib(int(rollup['Private_Clean']) + int(rollup['Private_Dirty'])):.1f} MiB (goal < 15 MB)")


def enqueue(database, command):
    """Appends a request as the widget does: read, append and write in one immediate transaction."""
    connection = sqlite3.connect(database, timeout=10, isolation_level=None)
    connection.execute("BEGIN IMMEDIATE")
    row = connection.execute("SELECT type, value FROM defaults WHERE key = 'widget.pendingPlaybackCommands'").fetchone()
    requests = json.loads(bytes(row[1])) if row and row[0] == "data" else []
    requests.append({"id": str(uuid.uuid4()).upper(), "command": command,
                     "createdAt": time.time() - REFERENCE_DATE_OFFSET})
    connection.execute("INSERT OR REPLACE INTO defaults (key, type, value) VALUES (?, 'data', ?)",
                       ("widget.pendingPlaybackCommands", json.dumps(requests[-20:]).encode()))
    connection.execute("COMMIT")
    connection.close()


def median_line(label, samples, goal):
    samples = sorted(sample * 1000.0 for sample in samples)
    p90 = samples[int(0.9 * (len(samples) - 1))]
    print(f"{label:<40}{statistics.median(samples):>9.1f}{p90:>9.1f}{samples[0]:>9.1f}{samples[-1]:>9.1f}"
          f"   ({len(samples)} samples; goal {goal})")


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", default=str(root / "build/release/src/app/orvel-host"))
    parser.add_argument("--changes", type=int, default=40)
    parser.add_argument("--cpu-seconds", type=float, default=60)
    arguments = parser.parse_args()
    status = rerun_on_private_bus()
    if status is not None:
        return status

    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        home = scratch / "home"
        environment = dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=str(home / "config"),
                           XDG_DATA_HOME=str(home / "data"))
        os.environ.update(environment)
        cover = scratch / "cover.jpg"
        subprocess.run(["convert", "-size", "3000x3000", "-seed", "3", "plasma:fractal", "-quality", "90", str(cover)],
                       check=True)
        snapshot_file = home / "data" / GROUP / "playback-snapshot.json"
        database = home / "config" / GROUP / "defaults.sqlite3"

        connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        player = MeasuredPlayer(connection, cover.as_uri())
        spin(5, lambda: player.owned)
        host = subprocess.Popen([arguments.host, "mpris"], env=environment, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        # `playerctld daemon` has the bus start it (its service file) and returns; meanwhile this
        # player must keep answering.
        starter = subprocess.Popen(["playerctld", "daemon"], env=environment, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        spin(10, lambda: starter.poll() is not None)

        def snapshot_title():
            try:
                return json.loads(snapshot_file.read_bytes()).get("title")
            except (OSError, ValueError):
                return None

        if not spin(10, lambda: snapshot_title() == "Start"):
            raise SystemExit("the bridge wrote no snapshot")

        # playerctld passes a change on as its own PropertiesChanged on /org/mpris/MediaPlayer2.
        relayed = {}
        def playerctld_owner():
            try:
                return connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                            "GetNameOwner", GLib.Variant("(s)", ("org.mpris.MediaPlayer2.playerctld",)),
                                            None, Gio.DBusCallFlags.NONE, 1000, None).unpack()[0]
            except GLib.Error:
                return None

        if not spin(5, lambda: playerctld_owner() is not None):
            raise SystemExit("playerctld did not start")
        owner = playerctld_owner()
        playerctld_pid = connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                              "GetConnectionUnixProcessID", GLib.Variant("(s)", (owner,)), None,
                                              Gio.DBusCallFlags.NONE, 1000, None).unpack()[0]

        def relayed_change(connection_, sender, path, interface, signal, parameters):
            changed = parameters.unpack()[1]
            title = changed.get("Metadata", {}).get("xesam:title")
            if title and title not in relayed:
                relayed[title] = time.perf_counter()

        connection.signal_subscribe(owner, "org.freedesktop.DBus.Properties", "PropertiesChanged", PATH, None,
                                    Gio.DBusSignalFlags.NONE, relayed_change)
        spin(1)

        bridge_latencies, playerctld_latencies = [], []
        for index in range(arguments.changes):
            title = f"Change {index}"
            started = time.perf_counter()
            player.change_title(title)
            if spin(3, lambda: snapshot_title() == title):
                bridge_latencies.append(time.perf_counter() - started)
            spin(0.3)  # let both settle; the bridge spaces bursts of writes 100 ms apart
            if title in relayed:
                playerctld_latencies.append(relayed[title] - started)

        press_latencies = []
        for index in range(arguments.changes):
            count = len(player.play_pause_at)
            started = time.perf_counter()
            enqueue(database, "togglePlayback")
            if spin(3, lambda: len(player.play_pause_at) > count):
                press_latencies.append(player.play_pause_at[-1] - started)
            spin(0.3)

        print(f"{'measurement':<40}{'median':>9}{'p90':>9}{'min':>9}{'max':>9}   ms")
        median_line("change to snapshot: orvel-host mpris", bridge_latencies, "< 50 ms")
        if playerctld_latencies:
            median_line("change to relayed signal: playerctld", playerctld_latencies, "for comparison")
        median_line("press to player: orvel-host mpris", press_latencies, "< 150 ms")

        print(f"memory of {'orvel-host mpris':<18} after file:// art:  " + memory_line(host.pid))

        # The same cover over http://: the art URL changes with the title, as at a track change.
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                                 functools.partial(QuietFileHandler, directory=str(scratch)))
        threading.Thread(target=server.serve_forever, daemon=True).start()
        web_url = f"http://127.0.0.1:{server.server_address[1]}/cover.jpg"

        def web_art_shown():
            try:
                snapshot = json.loads(snapshot_file.read_bytes())
            except (OSError, ValueError):
                return False
            return snapshot.get("artworkURL") == web_url and bool(snapshot.get("artworkData"))

        player.art_url = web_url
        player.change_title("Web art")
        if not spin(15, web_art_shown):
            raise SystemExit("the bridge showed no art served over http")
        spin(1)
        server.shutdown()
        print(f"memory of {'orvel-host mpris':<18} after http:// art:  " + memory_line(host.pid))

        # CPU: our player leaves; two mpv players, one playing and one paused, stay.
        connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
                             GLib.Variant("(s)", ("org.mpris.MediaPlayer2.bench",)), None, Gio.DBusCallFlags.NONE,
                             5000, None)
        tone = scratch / "tone.mp3"
        subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=900",
                        "-c:a", "libmp3lame", "-q:a", "9", "-metadata", "title=Tone", "-metadata", "artist=Bench",
                        str(tone)], check=True)
        mpv = ["mpv", "--no-config", "--no-video", "--ao=null", "--script=/usr/lib/mpv-mpris/mpris.so"]
        players = [subprocess.Popen(mpv + [str(tone)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL),
                   subprocess.Popen(mpv + ["--pause", str(tone)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]
        spin(3)
        clocks = {name: cpu_clock(pid) for name, pid in (("orvel-host mpris", host.pid), ("playerctld", playerctld_pid))}
        before = {name: clock() for name, (clock, _, _) in clocks.items()}
        spin(arguments.cpu_seconds)
        for name, pid in (("orvel-host mpris", host.pid), ("playerctld", playerctld_pid)):
            clock, unit, group = clocks[name]
            used = clock() - before[name]
            print(f"CPU over {arguments.cpu_seconds:.0f} s, one playing and one paused mpv: {name:<18}"
                  f"{100.0 * used / arguments.cpu_seconds:>7.3f} % of a core, in {unit} (goal < 0.1 %)")
        for name, pid in (("orvel-host mpris", host.pid), ("playerctld", playerctld_pid)):
            print(f"memory of {name:<18} at the end:        " + memory_line(pid))
        for process in players + [host]:
            process.terminate()
            process.wait()
        os.kill(playerctld_pid, 15)
        time.sleep(0.5)
        for _, _, group in clocks.values():
            if group is not None:
                try:
                    group.rmdir()  # empty once its process has ended
                except OSError:
                    pass
    return 0


if __name__ == "__main__":
    run_measurement("mpris_bridge_measure", main, tools=("convert", "dbus-run-session", "mpv", "playerctld", "ffmpeg"))
