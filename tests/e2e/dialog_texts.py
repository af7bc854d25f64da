#!/usr/bin/python3
# Prints the texts of the open dialogs of the running program named
# argv[1], read through the accessibility bus (AT-SPI): what a message box
# says, which no X tool can read. Exit status 1 when there is none.
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

DIALOG_ROLES = {"alert", "dialog"}


def labels(node):
    found = []
    if node.get_role_name() == "label" and node.get_name():
        found.append(node.get_name())
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            found += labels(child)
    return found


def main():
    desktop = Atspi.get_desktop(0)
    texts = []
    for a in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(a)
        if app is None or app.get_name() != sys.argv[1]:
            continue
        for w in range(app.get_child_count()):
            window = app.get_child_at_index(w)
            if window is not None and window.get_role_name() in DIALOG_ROLES:
                texts += labels(window)
    print("\n".join(texts))
    return 0 if texts else 1


sys.exit(main())
