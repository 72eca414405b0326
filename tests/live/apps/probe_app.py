#!/usr/bin/python3
"""A GTK 3 window that reports what reaches it, for the live-desktop tests.

Usage: probe_app.py TITLE APPLICATION_ID

One window titled TITLE, of a GApplication with APPLICATION_ID (non-unique,
so two copies can run) named after the id's last part, holding an entry (its
text cursor does not blink), a horizontal scale (0 to 100) and a scrolled
view with tall content. Every report is one JSON line on standard
output, flushed at once:

  {"event":"ready","window":XID,"pid":PID,"widgets":{NAME:{x,y,w,h},...}}
        once the window is mapped; rectangles in root-window pixels for
        "entry", "scale", "slider" (the scale's knob) and "scroll"
        As a Wayland client (GDK_BACKEND=wayland) the window is 0 and every
        position (rectangles, "chars", "textY") is relative to the window's
        surface: a Wayland client never learns where it is on the screen.
        There the window's app_id is APPLICATION_ID. "scale" is the window's
        scale factor: its buffer's pixels per pixel of the rectangles (2 on
        a monitor at scale 2); "surface" [W, H] its surface's size in those
        pixels (the shadow a Wayland window draws around itself included).
  {"event":"layout",...}          the same, answering a "layout" command
  {"event":"text","text":T,"selection":[START,END]}
        on every change of the entry's text, cursor or selection (START ==
        END when nothing is selected; character offsets)
  {"event":"value","value":V}     the scale's value changed
  {"event":"scroll","value":V}    the scrolled view's vertical offset changed
  {"event":"key","keyval":NAME,"state":MASK,"keycode":K}
        every key press as GDK delivers it (state before the press)
  {"event":"button","button":B,"clicks":N,"x":X,"y":Y}
        every button press; N is 1, 2 or 3 as GDK counts multiple clicks;
        X, Y where it hit, in the same pixels as the rectangles
  {"event":"input","pointer":BOOL,"keyboard":BOOL}
        once mapped and whenever the seat gains or loses a device: whether
        the window can now receive pointer and keyboard events. A seat of a
        headless compositor has a pointer only while some client's virtual
        pointer gives it one; the report follows a round trip, so the
        compositor then knows this client's pointer too.
  {"event":"focus","focused":BOOL}
        the window got or lost the keyboard focus: keys reach it only
        between the two
  {"event":"copied","text":T}
        the entry put its selection T on the clipboard (Control+C)

With TARNWICK_PROBE_CONTROLS=1 in its environment the window also holds, for
the accessibility tests, a menu bar above everything ("Probe": "Enabled
action", "Disabled action" (insensitive), "More" > "Deep action") and a row
below the scale with a check button "Wrap lines", push buttons "Press me",
"Vanishing" and "Unavailable" (insensitive), and a password entry holding
"hunter2"; their rectangles join the widgets as "menubar", "check", "button",
"unavailable", "secret" and "vanishing" (while it exists). They report:
  {"event":"clicked","widget":"button"}       "Press me" was clicked
  {"event":"toggled","active":BOOL}           "Wrap lines" changed
  {"event":"menu","item":TITLE}               a menu item was activated
  {"event":"secret","text":T}                 the password entry's text changed
  {"event":"removed","widget":"vanishing"}    answering a "remove" command

Commands, one JSON object per line on standard input:
  {"cmd":"layout"}                       report the widgets' rectangles
  {"cmd":"reset","text":T}               entry text T, scale 0, view at the
                                         top, entry focused; then reports
                                         {"event":"reset","widgets":...,
                                          "chars":[X,...],"textY":Y,
                                          "scale":S,"surface":[W,H]}
                                         with the root x of each character
                                         boundary of T (len(T) + 1 values)
                                         and the root y of the text's middle
  {"cmd":"remove"}                       destroys "Vanishing" (with the
                                         controls only)
"""

import json
import os
import sys
import warnings

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
gi.require_version("GdkX11", "3.0")
gi.require_version("Pango", "1.0")
from gi.repository import Gdk, GdkX11, Gio, GLib, Gtk, Pango  # noqa: E402,F401


def report(**fields):
    sys.stdout.write(json.dumps(fields, ensure_ascii=False) + "\n")
    sys.stdout.flush()


def window_id(gdk_window):
    """The X window id; 0 on Wayland, where windows have none."""
    return gdk_window.get_xid() if isinstance(gdk_window, GdkX11.X11Window) else 0


def root_rect(widget, dx=0, dy=0, w=None, h=None):
    """A widget's rectangle (or a part of it) in root-window pixels (surface
    pixels on Wayland, where the origin is always 0, 0)."""
    alloc = widget.get_allocation()
    top = widget.get_toplevel()
    x, y = widget.translate_coordinates(top, dx, dy)
    ox, oy = top.get_window().get_origin()[1:]
    return {"x": ox + x, "y": oy + y,
            "w": alloc.width if w is None else w,
            "h": alloc.height if h is None else h}


class Probe:
    """The window and its widgets, with the reports they make."""

    def __init__(self, app, title):
        self.window = Gtk.ApplicationWindow(application=app, title=title)
        self.window.set_default_size(640, 560)
        box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=12, margin=16)
        self.controls = os.environ.get("TARNWICK_PROBE_CONTROLS") == "1"
        if self.controls:
            outer = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
            self.menubar = self.menu_bar()
            outer.pack_start(self.menubar, False, False, 0)
            outer.pack_start(box, True, True, 0)
            self.window.add(outer)
        else:
            self.window.add(box)

        self.entry = Gtk.Entry()
        self.entry.connect("changed", self.on_text)
        self.entry.connect("notify::cursor-position", self.on_text)
        self.entry.connect("notify::selection-bound", self.on_text)
        box.pack_start(self.entry, False, False, 0)

        self.scale = Gtk.Scale.new_with_range(Gtk.Orientation.HORIZONTAL, 0, 100, 1)
        self.scale.set_draw_value(False)
        self.scale.connect("value-changed", lambda s: report(event="value", value=s.get_value()))
        box.pack_start(self.scale, False, False, 0)
        if self.controls:
            box.pack_start(self.control_row(), False, False, 0)

        self.view = Gtk.ScrolledWindow()
        self.view.set_size_request(-1, 300)
        self.view.set_policy(Gtk.PolicyType.NEVER, Gtk.PolicyType.ALWAYS)
        tall = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
        for i in range(300):
            tall.pack_start(Gtk.Label(label="line %d" % i, xalign=0), False, False, 0)
        self.view.add(tall)
        self.view.get_vadjustment().connect(
            "value-changed", lambda a: report(event="scroll", value=a.get_value()))
        box.pack_start(self.view, True, True, 0)

        self.window.connect("map-event", self.on_mapped)
        self.window.connect("focus-in-event", self.on_focus, True)
        self.window.connect("focus-out-event", self.on_focus, False)
        self.entry.connect_after("copy-clipboard", self.on_copied)
        self.window.show_all()
        self.entry.grab_focus()
        # GTK 3 tells of the devices behind its seat only through the
        # device manager (the seat's own list stays empty on Wayland).
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            self.devices = Gdk.Display.get_default().get_device_manager()
        self.devices.connect("device-added", lambda *_: self.report_input())
        self.devices.connect("device-removed", lambda *_: self.report_input())

    def menu_bar(self):
        """The "Probe" menu: an item that reports, one that is disabled, a submenu."""
        def item(title, sensitive=True):
            entry = Gtk.MenuItem(label=title)
            entry.set_sensitive(sensitive)
            entry.connect("activate", lambda *_: report(event="menu", item=title))
            return entry
        more = Gtk.Menu()
        more.append(item("Deep action"))
        more_item = Gtk.MenuItem(label="More")
        more_item.set_submenu(more)
        menu = Gtk.Menu()
        for entry in (item("Enabled action"), item("Disabled action", sensitive=False), more_item):
            menu.append(entry)
        top = Gtk.MenuItem(label="Probe")
        top.set_submenu(menu)
        bar = Gtk.MenuBar()
        bar.append(top)
        return bar

    def control_row(self):
        """A check button, push buttons (one that a command removes, a disabled one), a password."""
        row = Gtk.Box(orientation=Gtk.Orientation.HORIZONTAL, spacing=12)
        self.check = Gtk.CheckButton(label="Wrap lines")
        self.check.connect("toggled", lambda b: report(event="toggled", active=b.get_active()))
        self.button = Gtk.Button(label="Press me")
        self.button.connect("clicked", lambda *_: report(event="clicked", widget="button"))
        self.vanishing = Gtk.Button(label="Vanishing")
        self.unavailable = Gtk.Button(label="Unavailable")
        self.unavailable.set_sensitive(False)
        self.secret = Gtk.Entry(visibility=False, text="hunter2")
        self.secret.connect("changed", lambda e: report(event="secret", text=e.get_text()))
        for widget in (self.check, self.button, self.vanishing, self.unavailable, self.secret):
            row.pack_start(widget, False, False, 0)
        return row

    def on_text(self, *_):
        bounds = self.entry.get_selection_bounds()
        if not bounds:
            cursor = self.entry.get_position()
            bounds = (cursor, cursor)
        report(event="text", text=self.entry.get_text(), selection=list(bounds))

    def on_focus(self, window, event, focused):
        report(event="focus", focused=focused)
        return False

    def on_copied(self, entry):
        bounds = entry.get_selection_bounds()
        if bounds:
            report(event="copied", text=entry.get_chars(bounds[0], bounds[1]))

    def layout(self):
        start, end = self.scale.get_slider_range()
        alloc = self.scale.get_allocation()
        widgets = {
            "entry": root_rect(self.entry),
            "scale": root_rect(self.scale),
            "slider": root_rect(self.scale, dx=start, w=end - start, h=alloc.height),
            "scroll": root_rect(self.view),
        }
        if self.controls:
            widgets.update(menubar=root_rect(self.menubar), check=root_rect(self.check),
                           button=root_rect(self.button), unavailable=root_rect(self.unavailable),
                           secret=root_rect(self.secret))
            if self.vanishing is not None:
                widgets["vanishing"] = root_rect(self.vanishing)
        return widgets

    def scaling(self):
        """The window's scale factor and its surface's size, shadow included."""
        surface = self.window.get_window()
        return {"scale": self.window.get_scale_factor(), "surface": [surface.get_width(), surface.get_height()]}

    def on_mapped(self, *_):
        report(event="ready", window=window_id(self.window.get_window()), pid=os.getpid(),
               widgets=self.layout(), **self.scaling())
        self.report_input()
        return False

    def report_input(self):
        # Later, once the devices' own set-up is done and sent.
        def now():
            Gdk.Display.get_default().sync()
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", DeprecationWarning)
                sources = {d.get_source() for d in self.devices.list_devices(Gdk.DeviceType.SLAVE)}
            report(event="input", pointer=Gdk.InputSource.MOUSE in sources,
                   keyboard=Gdk.InputSource.KEYBOARD in sources)
            return False
        GLib.idle_add(now)

    def command(self, line):
        try:
            cmd = json.loads(line)
        except ValueError:
            return
        if cmd.get("cmd") == "layout":
            report(event="layout", widgets=self.layout(), **self.scaling())
        elif cmd.get("cmd") == "reset":
            self.entry.set_text(cmd.get("text", ""))
            self.scale.set_value(0)
            self.view.get_vadjustment().set_value(0)
            self.entry.grab_focus()
            self.entry.set_position(-1)
            chars, text_y = self.char_positions()
            report(event="reset", widgets=self.layout(), chars=chars, textY=text_y, **self.scaling())
        elif cmd.get("cmd") == "remove" and self.controls and self.vanishing is not None:
            self.vanishing.destroy()
            self.vanishing = None
            report(event="removed", widget="vanishing")

    def char_positions(self):
        """Root x of every character boundary in the entry, and the text's middle y."""
        text = self.entry.get_text()
        layout = self.entry.get_layout()
        off_x, off_y = self.entry.get_layout_offsets()
        origin = root_rect(self.entry)
        xs = []
        for i in range(len(text) + 1):
            pos = layout.index_to_pos(len(text[:i].encode("utf-8")))
            xs.append(origin["x"] + off_x + pos.x / Pango.SCALE)
        _, logical = layout.get_pixel_extents()
        return xs, origin["y"] + off_y + logical.y + logical.height / 2


def on_gdk_event(event, *_):
    try:
        kind = event.get_event_type()
        if kind == Gdk.EventType.KEY_PRESS:
            keyval = event.get_keyval()[1]
            report(event="key", keyval=Gdk.keyval_name(keyval) or "", state=int(event.get_state()[1]),
                   keycode=event.get_keycode()[1])
        elif kind in CLICKS:
            x, y = event.get_root_coords()[1:]
            report(event="button", button=event.get_button()[1], clicks=CLICKS[kind], x=x, y=y)
    finally:
        Gtk.main_do_event(event)


CLICKS = {Gdk.EventType.BUTTON_PRESS: 1, Gdk.EventType.DOUBLE_BUTTON_PRESS: 2,
          Gdk.EventType.TRIPLE_BUTTON_PRESS: 3}


def main():
    if len(sys.argv) != 3:
        sys.stderr.write("usage: probe_app.py TITLE APPLICATION_ID\n")
        return 2
    title, app_id = sys.argv[1], sys.argv[2]
    # The application's name everywhere (WM_CLASS, accessibility) is the
    # last part of its id: "ProbeA" for org.example.ProbeA.
    name = app_id.rsplit(".", 1)[-1]
    # A Wayland window's app_id is the program name: make it the id there.
    on_x11 = isinstance(Gdk.Display.get_default(), GdkX11.X11Display)
    GLib.set_prgname("tarnwick-probe" if on_x11 else app_id)
    GLib.set_application_name(name)
    Gdk.set_program_class(name)
    # A steady text cursor: the window's pixels change only when something
    # reaches it, so captures taken apart can be compared.
    Gtk.Settings.get_default().set_property("gtk-cursor-blink", False)
    app = Gtk.Application(application_id=app_id, flags=Gio.ApplicationFlags.NON_UNIQUE)
    holder = {}

    def on_activate(application):
        probe = Probe(application, title)
        holder["probe"] = probe
        channel = GLib.IOChannel.unix_new(sys.stdin.fileno())

        def on_input(source, condition):
            if condition & GLib.IOCondition.IN:
                line = sys.stdin.readline()
                if line:
                    probe.command(line)
                    return True
            application.quit()
            return False

        GLib.io_add_watch(channel, GLib.PRIORITY_DEFAULT, GLib.IOCondition.IN | GLib.IOCondition.HUP,
                          on_input)

    app.connect("activate", on_activate)
    Gdk.event_handler_set(on_gdk_event)
    return app.run([sys.argv[0]])


if __name__ == "__main__":
    sys.exit(main())
