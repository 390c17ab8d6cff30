#!/usr/bin/env python3
"""What a screen reader is told about a running program, read over AT-SPI as one reads it.

Usage: reader_probe.py APP STEP...
Each STEP is one of:
  press:NAME      runs the first action of the first showing object named NAME
  focus:NAME      gives the focus to the first showing object named NAME
  wait:MS         waits MS milliseconds
  dump:LABEL      prints one JSON object a line for every object of the app: label, role, name,
                  description, states and, for sliders, the value
Ends with status 2 when the app is not on the accessibility bus.
"""
import json
import sys
import time

import pyatspi


def find_app(name, seconds=20):
    end = time.time() + seconds
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name in (name, "Vimbo Zorli", "vimbozorli"):
                return app
        time.sleep(0.3)
    return None


def walk(node, depth=0):
    if node is None or depth > 60:
        return
    yield node
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def states_of(node):
    try:
        return sorted(pyatspi.stateToString(s) for s in node.getState().getStates())
    except Exception:
        return []


def showing(node):
    return "showing" in states_of(node)


def actions_of(node):
    try:
        action = node.queryAction()
        return [action.getName(i).lower() for i in range(action.nActions)]
    except Exception:
        return []


def first_named(app, name, pressable=False):
    for node in walk(app):
        if node.name == name and showing(node) and (not pressable or "press" in actions_of(node)):
            return node
    return None


def record(label, node):
    entry = {
        "label": label,
        "role": node.getRoleName(),
        "name": node.name,
        "description": node.description,
        "states": states_of(node),
    }
    try:
        value = node.queryValue()
        entry["value"] = value.currentValue
        entry["minimum"] = value.minimumValue
        entry["maximum"] = value.maximumValue
    except Exception:
        pass
    return entry


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 1
    app = find_app(sys.argv[1])
    if app is None:
        print("no app on the accessibility bus", file=sys.stderr)
        return 2
    for step in sys.argv[2:]:
        kind, _, argument = step.partition(":")
        if kind == "wait":
            time.sleep(int(argument) / 1000)
        elif kind in ("press", "focus"):
            node = first_named(app, argument, pressable=(kind == "press"))
            if node is None:
                print(json.dumps({"missing": argument}), flush=True)
                continue
            if kind == "press":
                node.queryAction().doAction(actions_of(node).index("press"))
            else:
                node.queryComponent().grabFocus()
        elif kind == "dump":
            for node in walk(app):
                print(json.dumps(record(argument, node)), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
