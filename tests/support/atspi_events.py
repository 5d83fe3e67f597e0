#!/usr/bin/python3
"""Prints the focus, active-descendant, caret, name and description events a screen reader
would get.

Usage: atspi_events.py PID SECONDS
Prints "READY" once it listens, then one line per event of that program: "TYPE|source
name|name of the object that became active" (for a change of name or description: the new
text), and exits after SECONDS. The focus leaving is left out; so are other programs on
the same bus, such as tests run side by side.

Last, as a screen reader that has run behind presents the last focus (or active object)
against the one that had the focus when listening began, it prints "context|names": the
named objects the new focus lies in that the earlier one does not, outermost first, then
the new focus itself. Like Orca, it gives no such context when the earlier one is gone.
"""
import os
import sys
import threading

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_walk import program  # noqa: E402


def name_of(acc):
    try:
        return acc.name if acc is not None else ""
    except Exception:
        return ""


def from_program(event, pid):
    try:
        return event.source.get_process_id() == pid
    except Exception:  # the object or its program is gone
        return False


def on_event(event, pid, focus):
    if event.type.startswith("object:state-changed:focused") and not event.detail1:
        return
    if not from_program(event, pid):
        return
    if event.type.startswith("object:property-change:"):
        # Spoken for the focus, which it does not move.
        print("%s|%s|%s" % (event.type, name_of(event.source), event.any_data or ""), flush=True)
        return
    active = event.any_data if event.type.startswith("object:active-descendant-changed") else None
    if active is not None:
        focus["active"] = (event.source, active)
        focus["last"] = active
    elif not event.type.startswith("object:text-caret-moved"):
        # A focused list is presented by its active row.
        holder, row = focus.get("active", (None, None))
        focus["last"] = row if holder == event.source else event.source
    print("%s|%s|%s" % (event.type, name_of(event.source), name_of(active)), flush=True)


def focused_in(acc, depth=0):
    if acc is None or depth > 40:
        return None
    try:
        if acc.getState().contains(pyatspi.STATE_FOCUSED):
            return acc
        if acc.getRole() in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_LIST):
            return None  # its cells are not walked
        for i in range(acc.childCount):
            found = focused_in(acc.getChildAtIndex(i), depth + 1)
            if found is not None:
                return found
    except Exception:  # the object went while it was asked
        pass
    return None


def gone(acc):
    try:
        acc.name
        return False
    except Exception:
        return True


def ancestors(acc):
    out = []
    try:
        acc = acc.parent
        while acc is not None and acc.getRole() != pyatspi.ROLE_APPLICATION:
            out.append(acc)
            acc = acc.parent
    except Exception:
        pass
    return out


def context(earlier, now):
    """The names a screen reader says with `now` after having presented `earlier`."""
    shown = []
    if earlier is not None and not gone(earlier):
        shared = ancestors(earlier)
        for acc in ancestors(now):
            if acc in shared:
                break
            if name_of(acc):
                shown.append(name_of(acc))
    return list(reversed(shown)) + [name_of(now)]


def main():
    pid = int(sys.argv[1])
    earlier = focused_in(program(pid))
    focus = {}
    pyatspi.Registry.registerEventListener(lambda event: on_event(event, pid, focus),
                                           "object:active-descendant-changed", "focus:",
                                           "object:state-changed:focused", "object:text-caret-moved",
                                           "object:property-change:accessible-name",
                                           "object:property-change:accessible-description")
    threading.Timer(float(sys.argv[2]), pyatspi.Registry.stop).start()
    print("READY", flush=True)
    pyatspi.Registry.start()
    if "last" in focus:
        print("context|" + "|".join(context(earlier, focus["last"])), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
