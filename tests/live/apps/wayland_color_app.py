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
  {"event":"active","active":BOOL}            the window gained or lost
                                              the keyboard focus
It runs until it is ended by a signal.
"""

import json
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gio, GLib, Gtk  # noqa: E402


def report(**fields):
    sys.stdout.write(json.dumps(fields) + "\n")
    sys.stdout.flush()


def main():
    title, app_id, color = sys.argv[1], sys.argv[2], sys.argv[3]
    width, height = int(sys.argv[4]), int(sys.argv[5])
    GLib.set_prgname(app_id)
    app = Gtk.Application(application_id=app_id, flags=Gio.ApplicationFlags.NON_UNIQUE)
    state = {"size": None, "ready": False}

    rgb = [int(color[i:i + 2], 16) / 255 for i in (0, 2, 4)]

    def on_draw(widget, cr):
        cr.set_source_rgb(*rgb)
        cr.paint()
        if not state["ready"]:
            state["ready"] = True
            GLib.idle_add(lambda: report(event="ready", pid=os.getpid()))
        return False

    def on_size(widget, allocation):
        size = (allocation.width, allocation.height)
        if size != state["size"]:
            state["size"] = size
            report(event="size", width=size[0], height=size[1])

    def on_activate(app):
        window = Gtk.ApplicationWindow(application=app, title=title)
        window.set_default_size(width, height)
        fill = Gtk.DrawingArea()
        fill.connect("draw", on_draw)
        fill.connect("size-allocate", on_size)
        window.add(fill)
        window.connect("notify::is-active", lambda w, _: report(event="active", active=w.is_active()))
        window.show_all()

    app.connect("activate", on_activate)
    app.run([])


if __name__ == "__main__":
    main()
