#!/usr/bin/env python3
"""A scriptable MPRIS player for the bridge's tests: what mpv does not offer.

    mpris_test_player.py NAME [--silent | --busy-at-start SECONDS]

Owns org.mpris.MediaPlayer2.NAME on the session bus and prints "ready". It offers a TrackList of
five tracks and a Playlists interface, and reads commands from stdin, one a line:

    hostile            metadata and properties of the wrong types, and huge texts
    flood N            N PropertiesChanged of the title, as fast as possible, then "Flood done"
    art URL            the current track's mpris:artUrl
    quit               ends

Every method call it receives is printed ("GoTo /org/orvel/track/3"). With --silent it owns
the name and never answers anything; with --busy-at-start it answers nothing for that long
after taking its name.
"""
import sys
import time

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/><method name="Quit"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/><method name="Previous"/><method name="Pause"/><method name="PlayPause"/>
    <method name="Stop"/><method name="Play"/>
    <method name="Seek"><arg type="x" direction="in"/></method>
    <method name="SetPosition"><arg type="o" direction="in"/><arg type="x" direction="in"/></method>
    <method name="OpenUri"><arg type="s" direction="in"/></method>
    <signal name="Seeked"><arg type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="LoopStatus" type="s" access="readwrite"/>
    <property name="Shuffle" type="b" access="readwrite"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.TrackList">
    <method name="GetTracksMetadata"><arg type="ao" direction="in"/><arg type="aa{sv}" direction="out"/></method>
    <method name="GoTo"><arg type="o" direction="in"/></method>
    <signal name="TrackListReplaced"><arg type="ao"/><arg type="o"/></signal>
    <property name="Tracks" type="ao" access="read"/>
    <property name="CanEditTracks" type="b" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Playlists">
    <method name="ActivatePlaylist"><arg type="o" direction="in"/></method>
    <property name="ActivePlaylist" type="(b(oss))" access="read"/>
    <property name="PlaylistCount" type="u" access="read"/>
    <property name="Orderings" type="as" access="read"/>
  </interface>
</node>
"""

PATH = "/org/mpris/MediaPlayer2"
PLAYER = "org.mpris.MediaPlayer2.Player"
TRACKS = [
    {"id": "/org/orvel/track/%d" % index, "title": "Track %d" % index, "artist": ["Band %d" % index, "Guest"],
     "album": "The Album", "length": (120 + index) * 1000000}
    for index in range(5)
]


def metadata_of(track, art_url=None):
    entries = {
        "mpris:trackid": GLib.Variant("o", track["id"]),
        "xesam:title": GLib.Variant("s", track["title"]),
        "xesam:artist": GLib.Variant("as", track["artist"]),
        "xesam:album": GLib.Variant("s", track["album"]),
        "mpris:length": GLib.Variant("x", track["length"]),
    }
    if art_url:
        entries["mpris:artUrl"] = GLib.Variant("s", art_url)
    return entries


class Player:
    def __init__(self, connection, name):
        self.connection = connection
        self.name = name
        self.current = 0
        self.status = "Playing"
        self.volume = 0.5
        self.art_url = None
        self.overrides = {}  # property name -> GLib.Variant, for hostile values
        self.metadata_override = None

    def metadata(self):
        if self.metadata_override is not None:
            return self.metadata_override
        return GLib.Variant("a{sv}", metadata_of(TRACKS[self.current], self.art_url))

    def properties(self, interface):
        if interface == "org.mpris.MediaPlayer2":
            return {"Identity": GLib.Variant("s", "Test Player " + self.name), "DesktopEntry": GLib.Variant("s", ""),
                    "HasTrackList": GLib.Variant("b", True), "CanQuit": GLib.Variant("b", False),
                    "CanRaise": GLib.Variant("b", False)}
        if interface == PLAYER:
            values = {"PlaybackStatus": GLib.Variant("s", self.status), "LoopStatus": GLib.Variant("s", "Playlist"),
                      "Shuffle": GLib.Variant("b", False), "Metadata": self.metadata(),
                      "Volume": GLib.Variant("d", self.volume), "Position": GLib.Variant("x", 5000000),
                      "CanGoNext": GLib.Variant("b", True), "CanGoPrevious": GLib.Variant("b", True),
                      "CanPlay": GLib.Variant("b", True), "CanPause": GLib.Variant("b", True),
                      "CanSeek": GLib.Variant("b", True), "CanControl": GLib.Variant("b", True)}
            values.update(self.overrides)
            return values
        if interface == "org.mpris.MediaPlayer2.TrackList":
            return {"Tracks": GLib.Variant("ao", [track["id"] for track in TRACKS]),
                    "CanEditTracks": GLib.Variant("b", False)}
        if interface == "org.mpris.MediaPlayer2.Playlists":
            return {"ActivePlaylist": GLib.Variant("(b(oss))", (True, ("/org/orvel/playlist/1", "Road Trip", ""))),
                    "PlaylistCount": GLib.Variant("u", 1), "Orderings": GLib.Variant("as", ["UserDefined"])}
        return {}

    def changed(self, interface, names):
        values = self.properties(interface)
        self.connection.emit_signal(None, PATH, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                    GLib.Variant("(sa{sv}as)", (interface, {name: values[name] for name in names}, [])))

    def call(self, connection, sender, path, interface, method, parameters, invocation):
        print(method, *[str(value) for value in parameters.unpack()], flush=True)
        if method == "GetTracksMetadata":
            wanted = parameters.unpack()[0]
            found = [metadata_of(track) for track in TRACKS if track["id"] in wanted]
            invocation.return_value(GLib.Variant("(aa{sv})", (found,)))
            return
        if method == "GoTo":
            ids = [track["id"] for track in TRACKS]
            target = parameters.unpack()[0]
            if target in ids:
                self.current = ids.index(target)
                self.changed(PLAYER, ["Metadata"])
        elif method == "Next":
            self.current = min(self.current + 1, len(TRACKS) - 1)
            self.changed(PLAYER, ["Metadata"])
        elif method == "PlayPause":
            self.status = "Paused" if self.status == "Playing" else "Playing"
            self.changed(PLAYER, ["PlaybackStatus"])
        invocation.return_value(None)

    def get(self, connection, sender, path, interface, name):
        return self.properties(interface).get(name)

    def set(self, connection, sender, path, interface, name, value):
        if name == "Volume":
            self.volume = value.unpack()
            self.changed(PLAYER, ["Volume"])
        return True

    def command(self, line):
        words = line.split(None, 1)
        if not words:
            return
        if words[0] == "hostile":
            huge = "x" * (2 * 1024 * 1024)
            self.metadata_override = GLib.Variant("a{sv}", {
                "mpris:trackid": GLib.Variant("s", "not an object path"),
                "xesam:title": GLib.Variant("i", 42),
                "xesam:artist": GLib.Variant("as", ["Real Artist", huge]),
                "xesam:album": GLib.Variant("s", huge),
                "mpris:length": GLib.Variant("s", "long"),
                "xesam:url": GLib.Variant("s", "file:///music/Fallback%20Name.flac"),
            })
            self.overrides = {"Volume": GLib.Variant("s", "loud"), "CanGoNext": GLib.Variant("s", "yes")}
            self.changed(PLAYER, ["Metadata", "Volume", "CanGoNext"])
        elif words[0] == "flood":
            count = int(words[1])
            for index in range(count):
                title = "Flood done" if index == count - 1 else "Flood %d" % index
                self.connection.emit_signal(
                    None, PATH, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                    GLib.Variant("(sa{sv}as)", (PLAYER, {"Metadata": GLib.Variant("a{sv}", {
                        "mpris:trackid": GLib.Variant("o", "/org/orvel/flood/%d" % index),
                        "xesam:title": GLib.Variant("s", title)})}, [])))
            self.connection.flush_sync(None)
            print("flooded", flush=True)
        elif words[0] == "art":
            self.art_url = words[1].strip()
            self.changed(PLAYER, ["Metadata"])
        elif words[0] == "quit":
            loop.quit()


def main():
    global loop
    name = sys.argv[1]
    bus_name = "org.mpris.MediaPlayer2." + name
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    if "--silent" in sys.argv:
        connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                             GLib.Variant("(su)", (bus_name, 4)), None, Gio.DBusCallFlags.NONE, -1, None)
        print("ready", flush=True)
        # Never runs a main loop: every call to it waits for ever.
        sys.stdin.read()
        return
    player = Player(connection, name)
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    for interface in node.interfaces:
        connection.register_object(PATH, interface, player.call, player.get, player.set)
    loop = GLib.MainLoop()

    def read_line(channel, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        player.command(line)
        return True

    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP,
                      read_line)
    busy = float(sys.argv[sys.argv.index("--busy-at-start") + 1]) if "--busy-at-start" in sys.argv else 0

    def acquired(*args):
        print("ready", flush=True)
        time.sleep(busy)

    Gio.bus_own_name_on_connection(connection, bus_name, Gio.BusNameOwnerFlags.DO_NOT_QUEUE, acquired,
                                   lambda *args: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()
