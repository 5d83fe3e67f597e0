#!/usr/bin/python3
"""Prints what a screen reader reads of the rows of one list.

Usage: atspi_rows.py WINDOW_TITLE LIST_NAME COUNT
Prints the accessible name of each of the first COUNT cells of the list (a table or tree
table) named LIST_NAME in the window named WINDOW_TITLE, one per line, with line breaks
inside a name written as "\\n". Exits 2 when the window or the list is not found in time
(see atspi_walk.wait_for).
"""
import os
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_walk import find_window, wait_for  # noqa: E402

LISTS = {pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE}
CELLS = {pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_TREE_ITEM, pyatspi.ROLE_LIST_ITEM}


def find(acc, match):
    if acc is None:
        return None
    if match(acc):
        return acc
    if acc.getRole() in LISTS:
        return None
    for i in range(acc.childCount):
        found = find(acc.getChildAtIndex(i), match)
        if found is not None:
            return found
    return None


def find_list(title, name):
    window = find_window(title)
    if window is None:
        return None
    return find(window, lambda a: a.getRole() in LISTS and a.name == name)


def main():
    title, name, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    table = wait_for(lambda: find_list(title, name))
    if table is None:
        print("no list %r in a window %r" % (name, title), file=sys.stderr)
        return 2
    printed = 0
    for i in range(table.childCount):
        cell = table.getChildAtIndex(i)
        if cell is None or cell.getRole() not in CELLS:
            continue
        print(cell.name.replace("\n", "\\n"))
        printed += 1
        if printed == count:
            break
    return 0


if __name__ == "__main__":
    sys.exit(main())
