#!/usr/bin/python3
"""Prints what a screen reader is told about one program's focus or pop-up menus.

Usage: atspi_said.py PID focus|menus|panels
With "focus", prints "name|description" of each showing object of the program that has
the focus; with "menus" or "panels", the name of each showing menu or named panel. A list counts, its cells do not.
Waits for at least one line (see atspi_walk.wait_for); exits 2 when none comes.
"""
import os
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_walk import program, showing_children, wait_for  # noqa: E402

LISTS = {pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_LIST}
WANTED = {
    "focus": lambda acc, states: states.contains(pyatspi.STATE_FOCUSED),
    "menus": lambda acc, states: acc.getRole() == pyatspi.ROLE_MENU,
    "panels": lambda acc, states: acc.getRole() == pyatspi.ROLE_PANEL and bool(acc.name),
}


def walk(acc, wanted, found, depth=0):
    if acc is None or depth > 40:
        return
    for _, child, states in showing_children(acc):
        if wanted(child, states):
            found.append("%s|%s" % (child.name, child.description) if wanted is WANTED["focus"] else child.name)
        # A list's own focus is what is asked for; its many cells are not walked.
        if child.getRole() not in LISTS:
            walk(child, wanted, found, depth + 1)


def said(pid, what):
    """The lines found, or None while there are none."""
    found = []
    walk(program(pid), WANTED[what], found)
    return found or None


def main():
    pid, what = int(sys.argv[1]), sys.argv[2]
    found = wait_for(lambda: said(pid, what))
    if found is None:
        return 2
    for line in found:
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
