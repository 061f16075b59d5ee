#!/usr/bin/python3
"""Prints what a screen reader sees of the widget: one JSON object per element of every
window of the program named on the command line (default orvel-widgets), read over the
accessibility bus with pyatspi: {"window", "role", "name", "description", "states": [...]}."""
import json
import sys

import pyatspi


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
                    }


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else "orvel-widgets"
    for element in elements(program):
        print(json.dumps(element))


if __name__ == "__main__":
    main()
