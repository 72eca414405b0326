#!/usr/bin/python3
"""A GTK 4 window with a few controls that reports what reaches them, for the
accessibility tests on Wayland compositors.

Usage: gtk4_probe_app.py TITLE APPLICATION_ID

One window titled TITLE, of a GApplication with APPLICATION_ID (non-unique),
holding an entry, a check button "Wrap lines" and a push button "Press me".
Every report is one JSON line on standard output, flushed at once:

  {"event":"ready","pid":PID,"widgets":{NAME:{x,y,w,h},...}}
        once the window has been laid out and drawn; rectangles of "entry",
        "check" and "button" in the pixels of the window's surface (its
        buffer, the client-side shadow included: GTK 4 itself places its
        widgets relative to the window's frame, inside that shadow)
  {"event":"layout",...}            the same, answering a "layout" command
  {"event":"focus","focused":BOOL}  the window became active or stopped
        being: GTK 4 counts a window active (and says so to accessibility)
        only while it has the keyboard focus, which needs a keyboard on the
        seat
  {"event":"text","text":T}         the entry's text changed
  {"event":"clicked","widget":"button"}   "Press me" was clicked
  {"event":"toggled","active":BOOL}       "Wrap lines" changed

Commands, one JSON object per line on standard input:
  {"cmd":"layout"}                  report the widgets' rectangles
End of input quits.
"""

import json
import os
import sys

import gi

gi.require_version("Gtk", "4.0")
from gi.repository import Gio, GLib, Gtk  # noqa: E402


def report(**fields):
    sys.stdout.write(json.dumps(fields) + "\n")
    sys.stdout.flush()


class Probe:
    """The window, its controls and the reports they make."""

    def __init__(self, app, title):
        self.window = Gtk.ApplicationWindow(application=app, title=title)
        self.window.set_default_size(480, 240)
        box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=12)
        for side in ("top", "bottom", "start", "end"):
            getattr(box, "set_margin_" + side)(24)
        self.entry = Gtk.Entry()
        self.entry.connect("changed", lambda e: report(event="text", text=e.get_text()))
        self.check = Gtk.CheckButton(label="Wrap lines")
        self.check.connect("toggled", lambda c: report(event="toggled", active=c.get_active()))
        self.button = Gtk.Button(label="Press me")
        self.button.connect("clicked", lambda *_: report(event="clicked", widget="button"))
        for widget in (self.entry, self.check, self.button):
            box.append(widget)
        self.window.set_child(box)
        self.ready = False
        self.window.connect("notify::is-active",
                            lambda w, _: report(event="focus", focused=w.is_active()))
        self.window.present()
        self.window.add_tick_callback(self.on_tick)

    def surface_rect(self, widget):
        """The widget's rectangle in the surface's pixels: its bounds in the
        window plus where the window's own origin lies in the surface."""
        ok, bounds = widget.compute_bounds(self.window)
        dx, dy = self.window.get_surface_transform()
        return {"x": round(dx + bounds.get_x()), "y": round(dy + bounds.get_y()),
                "w": round(bounds.get_width()), "h": round(bounds.get_height())}

    def layout(self):
        return {name: self.surface_rect(w)
                for name, w in (("entry", self.entry), ("check", self.check), ("button", self.button))}

    def on_tick(self, _widget, _clock):
        # The first frame clock tick after mapping comes once the window has
        # its size and is laid out; the next one after it has been drawn.
        if not self.window.get_mapped():
            return GLib.SOURCE_CONTINUE
        if not self.ready:
            self.ready = True
            return GLib.SOURCE_CONTINUE
        report(event="ready", pid=os.getpid(), widgets=self.layout())
        return GLib.SOURCE_REMOVE

    def command(self, line):
        try:
            cmd = json.loads(line)
        except ValueError:
            return
        if cmd.get("cmd") == "layout":
            report(event="layout", widgets=self.layout())


def main():
    if len(sys.argv) != 3:
        sys.stderr.write("usage: gtk4_probe_app.py TITLE APPLICATION_ID\n")
        return 2
    title, app_id = sys.argv[1], sys.argv[2]
    GLib.set_prgname(app_id)
    app = Gtk.Application(application_id=app_id, flags=Gio.ApplicationFlags.NON_UNIQUE)
    state = {}

    def on_input(_source, condition):
        line = sys.stdin.readline() if condition & GLib.IOCondition.IN else ""
        if not line:
            app.quit()
            return False
        state["probe"].command(line)
        return True

    def on_activate(app):
        state["probe"] = Probe(app, title)
        GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                          GLib.IOCondition.IN | GLib.IOCondition.HUP, on_input)

    app.connect("activate", on_activate)
    app.run([])
    return 0


if __name__ == "__main__":
    sys.exit(main())
