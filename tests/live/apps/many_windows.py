#!/usr/bin/python3
"""Many small GTK 3 windows of one process, for window-list benchmarks.

Usage: many_windows.py COUNT [TITLE]

Opens COUNT windows of 200x120 titled "TITLE N" (TITLE defaults to "Window"),
each with a label, and reports on standard output, flushed at once:

  {"event":"ready","pid":PID,"windows":COUNT}   once GTK has mapped every window

On Wayland "mapped" is the client's view: wait for the compositor's window
list to hold them too (sway showed 49 of 100 at the moment of the report).

A line with a number on standard input changes the count to it (windows are
added or destroyed, newest first) and is answered with "ready" again. The
process ends at the end of its input. Works on X11 and as a Wayland client.
"""

import json
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


class Windows:
    """The open windows and the count still waited for."""

    def __init__(self, title):
        self.title = title
        self.windows = []
        self.unmapped = 0

    def resize(self, count):
        while len(self.windows) > count:
            self.windows.pop().destroy()
        while len(self.windows) < count:
            window = Gtk.Window(title="%s %d" % (self.title, len(self.windows) + 1))
            window.set_default_size(200, 120)
            window.add(Gtk.Label(label=window.get_title()))
            window.connect("map-event", self.on_mapped)
            self.unmapped += 1
            self.windows.append(window)
            window.show_all()
        self.report_when_done()

    def on_mapped(self, *_):
        self.unmapped -= 1
        self.report_when_done()
        return False

    def report_when_done(self):
        if self.unmapped == 0:
            sys.stdout.write(json.dumps({"event": "ready", "pid": os.getpid(), "windows": len(self.windows)}) + "\n")
            sys.stdout.flush()


def main():
    if len(sys.argv) not in (2, 3) or not sys.argv[1].isdigit():
        sys.stderr.write("usage: many_windows.py COUNT [TITLE]\n")
        return 2
    windows = Windows(sys.argv[2] if len(sys.argv) == 3 else "Window")

    def on_input(source, condition):
        line = sys.stdin.readline() if condition & GLib.IOCondition.IN else ""
        if not line:
            Gtk.main_quit()
            return False
        if line.strip().isdigit():
            windows.resize(int(line))
        return True

    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                      GLib.IOCondition.IN | GLib.IOCondition.HUP, on_input)
    windows.resize(int(sys.argv[1]))
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
