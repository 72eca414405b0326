#!/usr/bin/python3
"""A GTK 3 window filled with one colour that can change, for the screen-cast tests.

Usage: recolor_app.py TITLE RRGGBB WIDTH HEIGHT

One window titled TITLE whose whole client area is the colour RRGGBB
(hexadecimal), at the given client size, wherever the desktop places it.
Reports are JSON lines on standard output, flushed at once:

  {"event":"painted","color":"RRGGBB"}
        once the window is mapped and each time a new colour has been drawn
  {"event":"input","pointer":BOOL}
        once mapped and whenever the seat gains or loses a device: whether
        the window can now receive pointer events (a headless seat has a
        pointer only while some client's virtual pointer gives it one). The
        report follows a round trip, so the compositor knows this client's
        pointer too.

Commands, one per line on standard input: "color RRGGBB". End of input quits.
"""

import json
import sys
import warnings

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def report(**fields):
    sys.stdout.write(json.dumps(fields) + "\n")
    sys.stdout.flush()


class RecolorWindow:
    """The window, its current colour and the reports it makes."""

    def __init__(self, title, color, width, height):
        self.css = Gtk.CssProvider()
        Gtk.StyleContext.add_provider_for_screen(Gdk.Screen.get_default(), self.css,
                                                 Gtk.STYLE_PROVIDER_PRIORITY_USER)
        self.window = Gtk.Window(title=title)
        self.window.set_default_size(width, height)
        self.window.connect("destroy", Gtk.main_quit)
        self.window.connect("map-event", self.on_mapped)
        self.pending = None
        self.set_color(color)
        self.window.show_all()
        # GTK 3 tells of the devices behind its seat only through the
        # device manager (the seat's own list stays empty on Wayland).
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            self.devices = Gdk.Display.get_default().get_device_manager()
        self.devices.connect("device-added", lambda *_: self.report_input())
        self.devices.connect("device-removed", lambda *_: self.report_input())

    def set_color(self, color):
        self.css.load_from_data(("window { background: #%s; }" % color).encode())
        self.pending = color
        self.window.queue_draw()

    def on_mapped(self, *_):
        self.window.get_frame_clock().connect("after-paint", self.on_painted)
        self.window.queue_draw()
        self.report_input()
        return False

    def report_input(self):
        # Later, once the devices' own set-up is done and sent.
        def now():
            Gdk.Display.get_default().sync()
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", DeprecationWarning)
                sources = {d.get_source() for d in self.devices.list_devices(Gdk.DeviceType.SLAVE)}
            report(event="input", pointer=Gdk.InputSource.MOUSE in sources)
            return False
        GLib.idle_add(now)

    def on_painted(self, _clock):
        if self.pending is None:
            return
        color, self.pending = self.pending, None
        Gdk.Display.get_default().sync()
        report(event="painted", color=color)


def main():
    if len(sys.argv) != 5:
        sys.stderr.write("usage: recolor_app.py TITLE RRGGBB WIDTH HEIGHT\n")
        return 2
    window = RecolorWindow(sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))

    def on_input(_source, condition):
        line = sys.stdin.readline() if condition & GLib.IOCondition.IN else ""
        if not line:
            Gtk.main_quit()
            return False
        words = line.split()
        if len(words) == 2 and words[0] == "color":
            window.set_color(words[1])
        return True

    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                      GLib.IOCondition.IN | GLib.IOCondition.HUP, on_input)
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
