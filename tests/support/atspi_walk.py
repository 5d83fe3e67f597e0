#!/usr/bin/python3
"""Lists the controls of one window that a screen reader would reach without a name.

Usage: atspi_walk.py TITLE
Prints "role index.path" for every showing object that can take the focus and has no
accessible name, in the window whose accessible name is TITLE; the items inside lists, tables
and trees are not visited. Exits 0 after the walk, 2 when no such window appears in time
(see wait_for).
"""
import sys
import time

import pyatspi

# How long the scripts wait for what they read to show. A window reaches the bus late on a
# busy machine (the test programs run under AddressSanitizer, side by side), and a wait that
# ends early fails a test that is right, so this is generous: only a failing test waits it out.
PATIENCE_SECONDS = 90

ITEM_HOLDERS = {
    pyatspi.ROLE_TABLE,
    pyatspi.ROLE_TREE_TABLE,
    pyatspi.ROLE_TREE,
    pyatspi.ROLE_LIST,
    pyatspi.ROLE_LIST_BOX,
    pyatspi.ROLE_MENU,
}


def find_window(title, pid=None):
    # Other test programs come and go on the same bus; one that ends while it is asked
    # about raises, and is passed over. With a process id, only that program's windows count.
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is None or (pid is not None and app.get_process_id() != pid):
                continue
            for window in app:
                if window is not None and window.name == title:
                    return window
        except Exception:
            continue
    return None


def program(pid):
    """The accessible application of the program with that process id, or None."""
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:  # another program ended while it was asked
            continue
    return None


def wait_for(look):
    """What look() gives, asked again until it is not None or PATIENCE_SECONDS have passed;
    None then. An object that goes while it is asked counts as nothing yet."""
    deadline = time.monotonic() + PATIENCE_SECONDS
    while True:
        try:
            found = look()
        except Exception:
            found = None
        if found is not None or time.monotonic() > deadline:
            return found
        time.sleep(0.1)


def has_focusable_child(acc):
    return any(c is not None and c.getState().contains(pyatspi.STATE_FOCUSABLE) for c in acc)


def takes_focus(acc, states):
    # A GTK combo box passes the focus to a button of its own that AT-SPI does not list.
    if acc.getRole() == pyatspi.ROLE_COMBO_BOX:
        return True
    if not states.contains(pyatspi.STATE_FOCUSABLE):
        return False
    # GTK hands a scrolled window's focus to its child whenever the child can take it.
    return not (acc.getRole() == pyatspi.ROLE_SCROLL_PANE and has_focusable_child(acc))


def showing_children(acc):
    """Each child of acc that shows, with its index and its states."""
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is None:
            continue
        states = child.getState()
        if states.contains(pyatspi.STATE_SHOWING):
            yield i, child, states


def walk(acc, path, found):
    for i, child, states in showing_children(acc):
        where = path + [str(i)]
        if takes_focus(child, states) and not child.name:
            found.append("%s %s" % (child.getRoleName(), ".".join(where)))
        if child.getRole() not in ITEM_HOLDERS:
            walk(child, where, found)


def main():
    title = sys.argv[1]
    window = wait_for(lambda: find_window(title))
    if window is None:
        print("no window titled %r" % title, file=sys.stderr)
        return 2
    found = []
    walk(window, [], found)
    for line in found:
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
