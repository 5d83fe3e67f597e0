#!/usr/bin/python3
"""Prints what a screen reader says of the control that has the focus in one window.

Usage: atspi_focused.py WINDOW_TITLE PID
Prints three lines: the focused object's role, its accessible name and its accessible
description, in the window of that title of the program with that process id (test
programs running side by side share a bus and a title). Exits 2 when the window or a
focused object is not found within ten seconds.
"""
import os
import sys
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_walk import find_window  # noqa: E402


def focused(acc):
    if acc is None:
        return None
    if acc.getState().contains(pyatspi.STATE_FOCUSED):
        return acc
    for i in range(acc.childCount):
        found = focused(acc.getChildAtIndex(i))
        if found is not None:
            return found
    return None


def main():
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        window = find_window(sys.argv[1], int(sys.argv[2]))
        target = focused(window) if window is not None else None
        if target is not None:
            print(target.getRoleName())
            print(target.name)
            print(target.description)
            return 0
        time.sleep(0.1)
    print("nothing focused in %r" % sys.argv[1], file=sys.stderr)
    return 2


sys.exit(main())
