#!/usr/bin/python3
"""Prints the focus, active-descendant and caret events a screen reader would get.

Usage: atspi_events.py PID SECONDS
Prints "READY" once it listens, then one line per event of that program: "TYPE|source
name|name of the object that became active", and exits after SECONDS. The focus leaving
is left out; so are other programs on the same bus, such as tests run side by side.
"""
import sys
import threading

import pyatspi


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


def on_event(event, pid):
    if event.type.startswith("object:state-changed:focused") and not event.detail1:
        return
    if not from_program(event, pid):
        return
    active = event.any_data if event.type.startswith("object:active-descendant-changed") else None
    print("%s|%s|%s" % (event.type, name_of(event.source), name_of(active)), flush=True)


def main():
    pid = int(sys.argv[1])
    pyatspi.Registry.registerEventListener(lambda event: on_event(event, pid), "object:active-descendant-changed",
                                           "focus:", "object:state-changed:focused", "object:text-caret-moved")
    threading.Timer(float(sys.argv[2]), pyatspi.Registry.stop).start()
    print("READY", flush=True)
    pyatspi.Registry.start()
    return 0


if __name__ == "__main__":
    sys.exit(main())
