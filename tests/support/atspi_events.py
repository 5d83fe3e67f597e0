#!/usr/bin/python3
"""Prints the focus, active-descendant and caret events a screen reader would get.

Usage: atspi_events.py SECONDS
Prints "READY" once it listens, then one line per event: "TYPE|source name|name of the
object that became active", and exits after SECONDS. The focus leaving is left out.
"""
import sys
import threading

import pyatspi


def name_of(acc):
    try:
        return acc.name if acc is not None else ""
    except Exception:
        return ""


def on_event(event):
    if event.type.startswith("object:state-changed:focused") and not event.detail1:
        return
    active = event.any_data if event.type.startswith("object:active-descendant-changed") else None
    print("%s|%s|%s" % (event.type, name_of(event.source), name_of(active)), flush=True)


def main():
    pyatspi.Registry.registerEventListener(on_event, "object:active-descendant-changed", "focus:",
                                           "object:state-changed:focused", "object:text-caret-moved")
    threading.Timer(float(sys.argv[1]), pyatspi.Registry.stop).start()
    print("READY", flush=True)
    pyatspi.Registry.start()
    return 0


if __name__ == "__main__":
    sys.exit(main())
