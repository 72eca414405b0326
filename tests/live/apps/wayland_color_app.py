#!/usr/bin/python3
"""A GTK 3 window filled with one colour, as a Wayland client, for the live
tests on compositors that place windows themselves.

Usage: wayland_color_app.py TITLE APPLICATION_ID RRGGBB WIDTH HEIGHT

One window titled TITLE (app_id APPLICATION_ID, non-unique) whose whole
client area is the colour RRGGBB, asked for at the given client size. Reports
are JSON lines on standard output, flushed at once:

  {"event":"ready","pid":PID}                 once its colour is drawn
  {"event":"size","width":W,"height":H}       the client area's size, on
                                              every change
  {"event":"active","active":BOOL}            the compositor made the
                                              window active or inactive
It runs until it is ended by a signal.
"""

import json
import os
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gio, GLib, Gtk  # noqa: E402


def report(**fields):
    sys.stdout.write(json.dumps(fields) + "\n")
    sys.stdout.flush()


def main():
    title, app_id, color = sys.argv[1], sys.argv[2], sys.argv[3]
    width, height = int(sys.argv[4]), int(sys.argv[5])
    GLib.set_prgname(app_id)
    app = Gtk.Application(application_id=app_id, flags=Gio.ApplicationFlags.NON_UNIQUE)
    state = {"size": None, "ready": False}

    def on_painted(clock):
        if not state["ready"]:
            state["ready"] = True
            report(event="ready", pid=os.getpid())

    def on_size(widget, allocation):
        size = (allocation.width, allocation.height)
        if size != state["size"]:
            state["size"] = size
            report(event="size", width=size[0], height=size[1])

    def on_state(window, event):
        focused = bool(event.new_window_state & Gdk.WindowState.FOCUSED)
        if event.changed_mask & Gdk.WindowState.FOCUSED or state.get("active") is None:
            state["active"] = focused
            report(event="active", active=focused)
        return False

    def on_activate(app):
        css = Gtk.CssProvider()
        css.load_from_data(("window { background: #%s; }" % color).encode())
        Gtk.StyleContext.add_provider_for_screen(Gdk.Screen.get_default(), css,
                                                 Gtk.STYLE_PROVIDER_PRIORITY_USER)
        window = Gtk.ApplicationWindow(application=app, title=title)
        window.set_default_size(width, height)
        # The client area, without the title bar.
        fill = Gtk.Box()
        fill.connect("size-allocate", on_size)
        window.add(fill)
        # The compositor's "activated" state of the toplevel: a headless
        # shell without a keyboard never sends the focus events behind
        # is-active.
        window.connect("window-state-event", on_state)
        window.connect("map-event", lambda w, _: w.get_frame_clock().connect("after-paint", on_painted))
        window.show_all()

    app.connect("activate", on_activate)
    app.run([])


if __name__ == "__main__":
    main()
