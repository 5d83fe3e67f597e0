#!/usr/bin/python3
"""Prints what a screen reader says of the control that has the focus in one window.

Usage: atspi_focused.py WINDOW_TITLE PID
Prints three lines: the focused object's role, its accessible name and its accessible
description, in the window of that title of the program with that process id (test
programs running side by side share a bus and a title). Exits 2 when the window or a
focused object is not found in time (see atspi_walk.wait_for).
"""
import os
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_walk import find_window, wait_for  # noqa: E402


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


def focused_in_window(title, pid):
    window = find_window(title, pid)
    return focused(window) if window is not None else None


def main():
    target = wait_for(lambda: focused_in_window(sys.argv[1], int(sys.argv[2])))
    if target is None:
        print("nothing focused in %r" % sys.argv[1], file=sys.stderr)
        return 2
    print(target.getRoleName())
    print(target.name)
    print(target.description)
    return 0


sys.exit(main())
