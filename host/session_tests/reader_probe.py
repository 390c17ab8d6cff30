#!/usr/bin/env python3
"""What a screen reader is told about a running program, read over AT-SPI as one reads it.

Usage: reader_probe.py APP STEP...
Each STEP is one of:
  press:NAME      runs the action of the first showing object named NAME that has one: press,
                  else toggle (a check box), else its first
  focus:NAME      gives the focus to the first showing object named NAME
  await:NAME      waits until a showing object named NAME can be used (it is sensitive)
  focused:NAME    waits until a showing object named NAME has the focus
  wait:MS         waits MS milliseconds
A step whose object does not come within 20 s prints {"missing": NAME} and the probe goes on.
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
        if node.name == name and showing(node) and (not pressable or actions_of(node)):
            return node
    return None


def wait_for(app, name, state, seconds=20):
    end = time.time() + seconds
    while time.time() < end:
        for node in walk(app):
            if node.name == name and showing(node) and state in states_of(node):
                return node
        time.sleep(0.2)
    return None


def run_action(node):
    actions = actions_of(node)
    for wanted in ("press", "toggle"):
        if wanted in actions:
            node.queryAction().doAction(actions.index(wanted))
            return
    node.queryAction().doAction(0)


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
                run_action(node)
            else:
                node.queryComponent().grabFocus()
        elif kind in ("await", "focused"):
            if wait_for(app, argument, "sensitive" if kind == "await" else "focused") is None:
                print(json.dumps({"missing": argument}), flush=True)
        elif kind == "dump":
            for node in walk(app):
                print(json.dumps(record(argument, node)), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
