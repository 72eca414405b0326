#!/usr/bin/python3
"""The baseline for the accessibility-tree benchmark: a walk of the front
window of one application through the Python AT-SPI binding, reading for
every element what the companion's "ax-tree" reads (role, states, actions,
children; for controls also name, description and extents; text or value
for the roles that show one).

Usage: python_walk.py PID ROUNDS
Prints one JSON line: {"elements": N, "seconds": [per round...]}
"""

import json
import sys
import time

import pyatspi

CONTROL_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON,
    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT,
    pyatspi.ROLE_SLIDER, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_LINK, pyatspi.ROLE_TABLE_CELL,
    pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_MENU, pyatspi.ROLE_PAGE_TAB,
}


def front_window(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            for window in app:
                if window is not None and window.getState().contains(pyatspi.STATE_ACTIVE):
                    return window
    return None


def visit(element):
    role = element.getRole()
    states = element.getState()
    try:
        action = element.queryAction()
        actions = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        actions = []
    if actions or role in CONTROL_ROLES:
        element.name
        element.description
        states.contains(pyatspi.STATE_SENSITIVE)
        try:
            element.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        except NotImplementedError:
            pass
        if role in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY):
            element.queryText().getText(0, -1)
    return [child for child in element if child is not None]


def walk(window):
    count = 0
    stack = [window]
    while stack:
        element = stack.pop()
        count += 1
        stack.extend(reversed(visit(element)))
    return count


def main():
    pid, rounds = int(sys.argv[1]), int(sys.argv[2])
    window = front_window(pid)
    if window is None:
        print(json.dumps({"error": "no active window"}))
        return 1
    seconds = []
    count = 0
    for _ in range(rounds):
        start = time.perf_counter()
        count = walk(window)
        seconds.append(time.perf_counter() - start)
    print(json.dumps({"elements": count, "seconds": seconds}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
