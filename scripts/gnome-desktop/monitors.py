#!/usr/bin/python3
"""The two monitors of the GNOME test desktop with several displays.

Usage: monitors.py plan|check < STATE

STATE is what gdbus prints for org.gnome.Mutter.DisplayConfig.GetCurrentState.

  plan   prints the serial and the logical monitors to hand to
         ApplyMonitorsConfig, one a line: Meta-0 at 0,0, the primary one, at
         scale 1; Meta-1 beside it at 1920,0 at scale 2, each in its current
         mode. Fails with the reason when a monitor is missing or Meta-1's
         mode offers no scale 2.
  check  exits 0 when the state shows that layout, 1 otherwise.
"""

import sys

from gi.repository import GLib

WANTED = {"Meta-0": (0, 0, 1.0, True), "Meta-1": (1920, 0, 2.0, False)}


def current_modes(monitors):
    """Each connector's current mode as (id, the scales it offers)."""
    modes = {}
    for (connector, _vendor, _product, _serial), mode_list, _props in monitors:
        for mode_id, _w, _h, _rate, _preferred, scales, props in mode_list:
            if props.get("is-current"):
                modes[connector] = (mode_id, scales)
    return modes


def plan(state):
    serial, monitors, _logical, _props = state
    modes = current_modes(monitors)
    lines = [str(serial)]
    logical = []
    for connector, (x, y, scale, primary) in WANTED.items():
        if connector not in modes:
            sys.exit("monitors: mutter lists no %s (it has %s)" % (connector, ", ".join(modes) or "none"))
        mode_id, scales = modes[connector]
        if scale not in scales:
            sys.exit("monitors: %s's mode %s offers scales %s, not %g" % (connector, mode_id, scales, scale))
        logical.append("(%d, %d, %r, uint32 0, %s, [('%s', '%s', @a{sv} {})])"
                       % (x, y, scale, "true" if primary else "false", connector, mode_id))
    lines.append("[" + ", ".join(logical) + "]")
    print("\n".join(lines))


def check(state):
    _serial, _monitors, logical, _props = state
    seen = {}
    for x, y, scale, _transform, primary, connectors, _props in logical:
        for connector in connectors:
            seen[connector[0]] = (x, y, scale, primary)
    sys.exit(0 if seen == WANTED else 1)


def main():
    verb = sys.argv[1] if len(sys.argv) == 2 else ""
    if verb not in ("plan", "check"):
        sys.exit(__doc__)
    state = GLib.Variant.parse(None, sys.stdin.read(), None, None).unpack()
    plan(state) if verb == "plan" else check(state)


main()
