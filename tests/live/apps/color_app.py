#!/usr/bin/python3
"""A GTK 3 window filled with one colour, for the live capture tests.

Usage: color_app.py TITLE APPLICATION_ID RRGGBB X Y WIDTH HEIGHT

One window titled TITLE, of a GApplication with APPLICATION_ID (non-unique),
whose whole client area is the colour RRGGBB (hexadecimal), asked for at
root position X, Y with the given client size. Reports are JSON lines on
standard output, flushed at once:

  {"event":"ready","window":XID,"pid":PID}
        once the window is mapped and its colour drawn
  {"event":"state","iconified":BOOL}
        when the window is iconified or shown again

Commands, one per line on standard input: "iconify", "raise".
End of input quits.
"""

import json
import os
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import Gdk, GdkX11, Gio, GLib, Gtk  # noqa: E402,F401


def report(**fields):
    sys.stdout.write(json.dumps(fields) + "\n")
    sys.stdout.flush()


class ColorWindow:
    """The window, its colour and the reports it makes."""

    def __init__(self, app, title, color, x, y, width, height):
        self.ready = False
        css = Gtk.CssProvider()
        css.load_from_data(("window { background: #%s; }" % color).encode())
        Gtk.StyleContext.add_provider_for_screen(Gdk.Screen.get_default(), css,
                                                 Gtk.STYLE_PROVIDER_PRIORITY_USER)
        self.window = Gtk.ApplicationWindow(application=app, title=title)
        self.window.set_default_size(width, height)
        self.window.move(x, y)
        self.window.connect("window-state-event", self.on_state)
        self.window.connect("map-event", self.on_mapped)
        self.window.show_all()

    def on_mapped(self, *_):
        self.window.get_frame_clock().connect("after-paint", self.on_painted)
        self.window.queue_draw()
        return False

    def on_painted(self, clock):
        if self.ready:
            return
        self.ready = True
        # Reported once the painted frame has reached the server.
        Gdk.Display.get_default().sync()
        report(event="ready", window=self.window.get_window().get_xid(), pid=os.getpid())

    def on_state(self, _window, event):
        if event.changed_mask & Gdk.WindowState.ICONIFIED:
            report(event="state", iconified=bool(event.new_window_state & Gdk.WindowState.ICONIFIED))
        return False

    def command(self, line):
        line = line.strip()
        if line == "iconify":
            self.window.iconify()
        elif line == "raise":
            self.window.present()


def main():
    if len(sys.argv) != 8:
        sys.stderr.write("usage: color_app.py TITLE APPLICATION_ID RRGGBB X Y WIDTH HEIGHT\n")
        return 2
    title, app_id, color = sys.argv[1:4]
    x, y, width, height = (int(v) for v in sys.argv[4:8])
    name = app_id.rsplit(".", 1)[-1]
    GLib.set_prgname("tarnwick-color")
    GLib.set_application_name(name)
    Gdk.set_program_class(name)
    app = Gtk.Application(application_id=app_id, flags=Gio.ApplicationFlags.NON_UNIQUE)

    def on_activate(application):
        window = ColorWindow(application, title, color, x, y, width, height)
        channel = GLib.IOChannel.unix_new(sys.stdin.fileno())

        def on_input(_source, condition):
            if condition & GLib.IOCondition.IN:
                line = sys.stdin.readline()
                if line:
                    window.command(line)
                    return True
            application.quit()
            return False

        GLib.io_add_watch(channel, GLib.PRIORITY_DEFAULT, GLib.IOCondition.IN | GLib.IOCondition.HUP, on_input)

    app.connect("activate", on_activate)
    return app.run([sys.argv[0]])


if __name__ == "__main__":
    sys.exit(main())
