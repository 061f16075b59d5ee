#!/usr/bin/python3
"""Prints what a screen reader sees of the widget: one JSON object per element of every
window of the program named on the command line (default orvel-widgets), read over the
accessibility bus with pyatspi: {"window", "role", "name", "description", "states": [...],
"path"}; the path names the object on the bus, which stays while the element is the same control."""
import json
import sys
import time

import pyatspi
from gi.repository import GLib


def state_names(accessible):
    # Atspi.StateType.FOCUSED -> "focused"
    return sorted(state.value_nick for state in accessible.getState().getStates())


def elements(program):
    desktop = pyatspi.Registry.getDesktop(0)
    for application in (desktop.getChildAtIndex(i) for i in range(desktop.childCount)):
        if application is None or application.name != program:
            continue
        for window in (application.getChildAtIndex(i) for i in range(application.childCount)):
            for canvas in (window.getChildAtIndex(i) for i in range(window.childCount)):
                for element in (canvas.getChildAtIndex(i) for i in range(canvas.childCount)):
                    yield {
                        "window": canvas.name,
                        "role": element.getRoleName(),
                        "name": element.name,
                        "description": element.description,
                        "states": state_names(element),
                        "path": element.path,
                    }


def read(program, attempts=20):
    # The set of buttons may change while it is read (a new track, a new layout): the objects
    # of the old set are gone then, and the whole tree is read again once the change is over.
    for attempt in range(attempts):
        try:
            return list(elements(program))
        except GLib.GError as error:
            # Only a vanished object is worth another read; any other error is the widget's.
            if "does not exist" not in error.message or attempt == attempts - 1:
                raise
            time.sleep(0.1)
    return []


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else "orvel-widgets"
    for element in read(program):
        print(json.dumps(element))


if __name__ == "__main__":
    main()
