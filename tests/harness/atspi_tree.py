#!/usr/bin/python3
"""Prints the accessible tree of one application as a screen reader sees it over AT-SPI.

    atspi_tree.py --pid PID | --name NAME [--timeout SECONDS]

One line per object, in document order, fields separated by tabs:
    depth  role  name  states  key-binding
depth 0 is the application itself; states are comma-separated AT-SPI state names; tabs,
newlines and backslashes inside a field are written as \\t, \\n and \\\\. Waits up to the
timeout for the application to appear on the accessibility bus; exits 1 when it does not.
Run it with /usr/bin/python3 (pyatspi is a Debian package)."""
import argparse
import sys
import time

import pyatspi

MAX_DEPTH = 64


def escape(text):
    return (text or "").replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def states_of(accessible):
    names = [pyatspi.stateToString(s) for s in accessible.getState().getStates()]
    return ",".join(sorted(names))


def key_binding_of(accessible):
    try:
        action = accessible.queryAction()
    except NotImplementedError:
        return ""
    return action.getKeyBinding(0) if action.nActions > 0 else ""


def find_application(args):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        try:
            if args.pid is not None and app.get_process_id() == args.pid:
                return app
            if args.name is not None and app.name == args.name:
                return app
        except Exception:  # an application that quit while we looked
            continue
    return None


def walk(accessible, depth, out):
    fields = [str(depth), accessible.getRoleName(), accessible.name,
              states_of(accessible), key_binding_of(accessible)]
    out.write("\t".join(escape(f) if i else f for i, f in enumerate(fields)) + "\n")
    if depth >= MAX_DEPTH:
        return
    for child in accessible:
        if child is not None:
            walk(child, depth + 1, out)


def main():
    parser = argparse.ArgumentParser()
    which = parser.add_mutually_exclusive_group(required=True)
    which.add_argument("--pid", type=int)
    which.add_argument("--name")
    parser.add_argument("--timeout", type=float, default=10.0)
    args = parser.parse_args()

    deadline = time.monotonic() + args.timeout
    app = find_application(args)
    while app is None and time.monotonic() < deadline:
        time.sleep(0.1)
        app = find_application(args)
    if app is None:
        sys.stderr.write("no such application on the accessibility bus\n")
        return 1
    walk(app, 0, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
