#!/usr/bin/python3
"""Reads the state of one menu item of an application straight from AT-SPI,
for the live tests: an oracle that does not go through the companion.

Usage: ax_state.py PID TITLE [TITLE...]

Follows the titles from the application's menu bar down (the menu-bar item,
then an item of each menu) and prints one JSON line:
  {"checked":BOOL,"sensitive":BOOL}
Exits 1 when the application or an item is not found.
"""

import json
import sys

import pyatspi


def menu_bar(node, depth=0):
    """The first menu bar below the node, depth first."""
    if node.getRole() == pyatspi.ROLE_MENU_BAR:
        return node
    if depth > 12:
        return None
    for i in range(node.childCount):
        found = menu_bar(node[i], depth + 1)
        if found is not None:
            return found
    return None


def child_named(node, title):
    for i in range(node.childCount):
        if node[i].name == title:
            return node[i]
    return None


def main():
    pid, titles = int(sys.argv[1]), sys.argv[2:]
    apps = [a for a in pyatspi.Registry.getDesktop(0) if a is not None and a.get_process_id() == pid]
    node = menu_bar(apps[0]) if apps else None
    for title in titles:
        node = child_named(node, title) if node is not None else None
    if node is None:
        sys.stderr.write("no item %s in the application %d\n" % (" > ".join(titles), pid))
        return 1
    states = node.getState()
    print(json.dumps({"checked": states.contains(pyatspi.STATE_CHECKED),
                      "sensitive": states.contains(pyatspi.STATE_SENSITIVE)}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
