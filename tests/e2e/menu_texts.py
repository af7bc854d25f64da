#!/usr/bin/python3
# Prints the titles of the menu bar's menus of the running program named
# argv[1] ("File", "Edit", "Help"), read through the accessibility bus.
# Exit status 1 when there is no menu bar.
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def menu_bar(node, depth=0):
    if node.get_role_name() == "menu bar":
        return node
    if depth > 6:
        return None
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        found = menu_bar(child, depth + 1) if child is not None else None
        if found is not None:
            return found
    return None


def main():
    desktop = Atspi.get_desktop(0)
    for a in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(a)
        if app is None or app.get_name() != sys.argv[1]:
            continue
        bar = menu_bar(app)
        if bar is not None:
            print("\n".join(bar.get_child_at_index(i).get_name() for i in range(bar.get_child_count())))
            return 0
    return 1


sys.exit(main())
