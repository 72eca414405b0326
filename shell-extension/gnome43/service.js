// The shell's side of tarnwick-companion on GNOME, shared by both forms of
// the extension (gnome43/ for GNOME 43-44, gnome45/ for 45-49; the two copies
// of this file are the same bytes). It exposes what only code inside
// gnome-shell can reach (the window list, window moves, layouts, the stage's
// pixels, the input method) on the session bus, and decides nothing. Every
// call does bounded work and answers at once or after one capture.
//
// An ES module that imports nothing: each form hands it the shell's modules,
// which GNOME 45 and later reach by `import` and 43-44 by `imports`.

let Gio, GLib, Meta, Shell, Main, Keyboard;

const BUS_NAME = 'org.tarnwick.CompanionShell';
const OBJECT_PATH = '/org/tarnwick/CompanionShell';
const VERSION = 1;
const NO_SUCH_WINDOW = 'org.tarnwick.CompanionShell.Error.NoSuchWindow';
const CAPTURE_FAILED = 'org.tarnwick.CompanionShell.Error.CaptureFailed';

const INTERFACE = `
<node>
  <interface name="org.tarnwick.CompanionShell">
    <method name="GetVersion"><arg type="u" direction="out"/></method>
    <method name="ListWindows"><arg type="s" direction="out"/></method>
    <method name="ActivateWindow">
      <arg type="u" direction="in"/><arg type="b" direction="out"/>
    </method>
    <method name="MoveResizeWindow">
      <arg type="u" direction="in"/><arg type="i" direction="in"/><arg type="i" direction="in"/>
      <arg type="i" direction="in"/><arg type="i" direction="in"/><arg type="b" direction="out"/>
    </method>
    <method name="ListLayouts"><arg type="s" direction="out"/></method>
    <method name="SelectLayout">
      <arg type="u" direction="in"/><arg type="b" direction="out"/>
    </method>
    <method name="AddLayout">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="b" direction="out"/>
    </method>
    <method name="CaptureScreen">
      <arg type="b" direction="in"/>
      <arg type="i" direction="out"/><arg type="i" direction="out"/><arg type="i" direction="out"/>
      <arg type="s" direction="out"/><arg type="ay" direction="out"/>
    </method>
    <method name="CaptureWindow">
      <arg type="u" direction="in"/>
      <arg type="i" direction="out"/><arg type="i" direction="out"/><arg type="i" direction="out"/>
      <arg type="i" direction="out"/><arg type="i" direction="out"/><arg type="s" direction="out"/>
      <arg type="ay" direction="out"/>
    </method>
    <method name="CommitText">
      <arg type="s" direction="in"/><arg type="b" direction="out"/>
    </method>
    <method name="GetWindowsSerial"><arg type="u" direction="out"/></method>
  </interface>
</node>`;

function rect(r) {
    return { x: r.x, y: r.y, width: r.width, height: r.height };
}

// Every window the display lists, top of the stacking order first.
function windowsFrontToBack() {
    const display = global.display;
    return display.sort_windows_by_stacking(display.list_all_windows()).reverse();
}

// The input source manager's sources by their index.
function orderedSources() {
    const sources = Keyboard.getInputSourceManager().inputSources;
    return Object.keys(sources).map(Number).sort((a, b) => a - b).map(i => sources[i]);
}

function findWindow(id) {
    return global.display.list_all_windows().find(w => w.get_stable_sequence() === id) ?? null;
}

// Whether the client draws its own frame. Mutter 48 dropped
// is_client_decorated(); there a window without the compositor's frame is
// one the client decorates (or one without any).
function clientDecorated(w) {
    return typeof w.is_client_decorated === 'function' ? w.is_client_decorated() : !w.decorated;
}

function describeWindow(w, tracker, workspace) {
    return {
        id: w.get_stable_sequence(),
        pid: w.get_pid(),
        appId: tracker.get_window_app(w)?.get_id() ?? null,
        gtkAppId: w.get_gtk_application_id() ?? null,
        wmClass: w.get_wm_class() ?? null,
        title: w.get_title() ?? '',
        frame: rect(w.get_frame_rect()),
        buffer: rect(w.get_buffer_rect()),
        layer: w.get_layer(),
        type: w.get_window_type(),
        minimized: w.minimized,
        focused: w.has_focus(),
        onCurrentWorkspace: w.located_on_workspace(workspace),
        clientDecorated: clientDecorated(w),
    };
}

// Raw pixels as the `ay` of a reply. The reply is serialised at once and
// nothing keeps the bytes after the call.
function pixelsVariant(bytes) {
    return GLib.Variant.new_from_bytes(new GLib.VariantType('ay'), bytes, true);
}

// Answers a capture with a texture's pixels. GJS cannot read a texture's
// bytes directly; the shell's screenshot compositor turns it into a pixbuf
// (and a PNG, which is dropped). `lead` gives the reply's first integers.
function replyWithPixels(invocation, texture, pointer, lead) {
    const stream = Gio.MemoryOutputStream.new_resizable();
    Shell.Screenshot.composite_to_stream(texture, 0, 0, texture.get_width(), texture.get_height(), 1,
        pointer?.texture ?? null, pointer?.x ?? 0, pointer?.y ?? 0, pointer?.scale ?? 1, stream,
        (source, result) => {
            try {
                const pixbuf = Shell.Screenshot.composite_to_stream_finish(result);
                const format = pixbuf.get_has_alpha() ? 'RGBA' : 'RGB';
                const numbers = [...lead(pixbuf), pixbuf.get_rowstride()].map(n => new GLib.Variant('i', n));
                invocation.return_value(GLib.Variant.new_tuple([
                    ...numbers, new GLib.Variant('s', format), pixelsVariant(pixbuf.read_pixel_bytes()),
                ]));
            } catch (e) {
                invocation.return_dbus_error(CAPTURE_FAILED, e.message);
            }
            stream.close(null);
        });
}

class CompanionShell {
    constructor(watch, commits) {
        this._watch = watch;
        this._commits = commits;
    }

    GetVersion() {
        return VERSION;
    }

    GetWindowsSerial() {
        return this._watch.serial;
    }

    ListWindows() {
        const tracker = Shell.WindowTracker.get_default();
        const workspace = global.workspace_manager.get_active_workspace();
        return JSON.stringify(windowsFrontToBack().map(w => describeWindow(w, tracker, workspace)));
    }

    ActivateWindow(id) {
        const w = findWindow(id);
        if (!w)
            return false;
        // Outside an input event the shell's current time is 0, which
        // focus-stealing prevention refuses; ask the display for a real one.
        Main.activateWindow(w, global.display.get_current_time_roundtrip());
        return true;
    }

    MoveResizeWindow(id, x, y, width, height) {
        const w = findWindow(id);
        if (!w)
            return false;
        const frame = w.get_frame_rect();
        // A maximised or tiled window ignores a new frame until released.
        // (Newer mutters ask is_maximized() and unmaximize without flags.)
        const maximized = w.is_maximized ? w.is_maximized() : w.get_maximized() !== 0;
        if (maximized && Meta.MaximizeFlags)
            w.unmaximize(Meta.MaximizeFlags.BOTH);
        else if (maximized)
            w.unmaximize();
        w.move_resize_frame(true, x, y, width > 0 ? width : frame.width, height > 0 ? height : frame.height);
        return true;
    }

    ListLayouts() {
        const current = Keyboard.getInputSourceManager().currentSource;
        return JSON.stringify(orderedSources().map(source => ({
            index: source.index,
            type: source.type,
            id: source.id,
            name: source.displayName,
            active: current?.index === source.index,
        })));
    }

    SelectLayout(index) {
        const source = Keyboard.getInputSourceManager().inputSources[index];
        if (!source)
            return false;
        source.activate(false);
        return true;
    }

    AddLayout(type, id) {
        if ((type !== 'xkb' && type !== 'ibus') || id === '')
            return false;
        const settings = new Gio.Settings({ schema_id: 'org.gnome.desktop.input-sources' });
        let sources = settings.get_value('sources').deepUnpack();
        // An empty setting means the shell shows a default layout of its own
        // (the system's); it must stay once the list is no longer empty.
        if (sources.length === 0)
            sources = orderedSources().map(source => [source.type, source.id]);
        const present = list => list.some(([t, i]) => t === type && i === id);
        if (!present(sources)) {
            sources.push([type, id]);
            settings.set_value('sources', new GLib.Variant('a(ss)', sources));
            // The write reaches the settings store in the background: it is
            // answered only once another process would read it too.
            Gio.Settings.sync();
        }
        return present(settings.get_value('sources').deepUnpack());
    }

    // The stage as it was last painted, the pointer drawn in when asked.
    CaptureScreenAsync([cursor], invocation) {
        const screenshot = new Shell.Screenshot();
        screenshot.screenshot_stage_to_content((source, result) => {
            let content, cursorContent, cursorPoint, cursorScale;
            try {
                [content, , cursorContent, cursorPoint, cursorScale] =
                    screenshot.screenshot_stage_to_content_finish(result);
            } catch (e) {
                invocation.return_dbus_error(CAPTURE_FAILED, e.message);
                return;
            }
            const pointer = cursor && cursorContent
                ? { texture: cursorContent.get_texture(), x: cursorPoint.x, y: cursorPoint.y, scale: cursorScale }
                : null;
            replyWithPixels(invocation, content.get_texture(), pointer, pixbuf =>
                [pixbuf.get_width(), pixbuf.get_height()]);
        });
    }

    // The window's own pixels, covered or not: its actor painted off screen
    // (the buffer rectangle, shadow included).
    CaptureWindowAsync([id], invocation) {
        const w = findWindow(id);
        const actor = w?.get_compositor_private();
        if (!actor) {
            invocation.return_dbus_error(NO_SUCH_WINDOW, `no window ${id}`);
            return;
        }
        const box = w.get_buffer_rect();
        let texture = null;
        try {
            texture = actor.paint_to_content(null)?.get_texture() ?? null;
        } catch (e) {
            texture = null;
        }
        if (!texture) {
            invocation.return_dbus_error(CAPTURE_FAILED, `window ${id} painted nothing`);
            return;
        }
        replyWithPixels(invocation, texture, null, pixbuf =>
            [box.x, box.y, pixbuf.get_width(), pixbuf.get_height()]);
    }

    CommitTextAsync([text], invocation) {
        this._commits.add(text, invocation);
    }
};

// The longest wait for the stage to handle a commit before its answer goes
// anyway: the commit schedules a frame, which comes in milliseconds.
const COMMIT_FRAME_WAIT_MS = 1000;

// Commits texts to the focused text input, one at a time. A commit reaches
// the client as an input-method event handled at the stage's next update,
// and the "done" that makes the client apply it follows from an idle; a
// client keeps only the last commit before each "done". So a commit is
// answered only after that update and an idle of lower priority than the
// "done", and the next commit starts only then: two never share a "done".
class TextCommits {
    constructor() {
        this._waiting = [];
        this._current = null;
    }

    add(text, invocation) {
        this._waiting.push({ text, invocation });
        this._next();
    }

    _next() {
        while (!this._current && this._waiting.length > 0) {
            const { text, invocation } = this._waiting.shift();
            // The input method has a focus only while a client's text input
            // is enabled: without one the text would go nowhere.
            const focus = Main.inputMethod?.currentFocus ?? null;
            if (!focus) {
                answerBool(invocation, false);
                continue;
            }
            const current = { invocation, focus, updated: 0, timeout: 0, idle: 0 };
            this._current = current;
            current.updated = global.stage.connect('after-update', () => this._afterUpdate(current));
            current.timeout = GLib.timeout_add(GLib.PRIORITY_DEFAULT, COMMIT_FRAME_WAIT_MS, () => {
                current.timeout = 0;
                this._afterUpdate(current);
                return GLib.SOURCE_REMOVE;
            });
            Main.inputMethod.commit(text);
        }
    }

    _afterUpdate(current) {
        if (current !== this._current || current.idle)
            return;
        this._stopWaiting(current);
        current.idle = GLib.idle_add(GLib.PRIORITY_DEFAULT_IDLE, () => {
            current.idle = 0;
            // Had the text input gone meanwhile, the text may not have
            // reached it: that is not reported as typed.
            answerBool(current.invocation, Main.inputMethod?.currentFocus === current.focus);
            this._current = null;
            this._next();
            return GLib.SOURCE_REMOVE;
        });
    }

    _stopWaiting(current) {
        if (current.updated)
            global.stage.disconnect(current.updated);
        if (current.timeout)
            GLib.source_remove(current.timeout);
        current.updated = current.timeout = 0;
    }

    destroy() {
        const current = this._current;
        if (current) {
            this._stopWaiting(current);
            if (current.idle)
                GLib.source_remove(current.idle);
            answerBool(current.invocation, false);
        }
        this._waiting.forEach(({ invocation }) => answerBool(invocation, false));
        this._current = null;
        this._waiting = [];
    }
};

function answerBool(invocation, value) {
    invocation.return_value(new GLib.Variant('(b)', [value]));
}

// Counts the changes to anything ListWindows reports, so that a client may
// keep its last list while the count stays the same. The count moves at the
// change itself, before any client can see its effect.
class WindowWatch {
    constructor() {
        this.serial = 0;
        this._windows = new Map();  // window -> its signal handler ids
        this._display = [
            global.display.connect('window-created', (display, w) => {
                this._watch(w);
                this.changed();
            }),
            global.display.connect('notify::focus-window', () => this.changed()),
            global.display.connect('restacked', () => this.changed()),
        ];
        this._workspaces = global.workspace_manager.connect('active-workspace-changed', () => this.changed());
        global.display.list_all_windows().forEach(w => this._watch(w));
    }

    _watch(w) {
        if (this._windows.has(w))
            return;
        const ids = ['position-changed', 'size-changed', 'notify::title', 'notify::minimized',
            'workspace-changed'].map(signal => w.connect(signal, () => this.changed()));
        ids.push(w.connect('unmanaged', () => {
            this._forget(w);
            this.changed();
        }));
        this._windows.set(w, ids);
    }

    _forget(w) {
        this._windows.get(w)?.forEach(id => w.disconnect(id));
        this._windows.delete(w);
    }

    changed() {
        this.serial = (this.serial + 1) % 0x100000000;
    }

    destroy() {
        this._display.forEach(id => global.display.disconnect(id));
        global.workspace_manager.disconnect(this._workspaces);
        [...this._windows.keys()].forEach(w => this._forget(w));
    }
};

// Callers inside an application sandbox are refused: the extension moves
// and reads every window and types into any of them. A Flatpak sandbox puts
// /.flatpak-info at the root of its processes. A caller whose root the shell
// cannot look into is refused too, unless it is root (a process of another
// user the shell may not inspect).
const ACCESS_DENIED = 'org.freedesktop.DBus.Error.AccessDenied';

function callerAllowed(pid, uid) {
    const root = `/proc/${pid}/root`;
    if (GLib.file_test(`${root}/.flatpak-info`, GLib.FileTest.EXISTS))
        return false;
    if (GLib.file_test(`${root}/`, GLib.FileTest.IS_DIR))
        return true;
    return uid === 0;
}

// Asks the bus who a caller is; answers `allowed` (true or false) or an
// error's text.
function checkCaller(sender, done) {
    Gio.DBus.session.call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
        'GetConnectionCredentials', new GLib.Variant('(s)', [sender]), new GLib.VariantType('(a{sv})'),
        Gio.DBusCallFlags.NONE, 5000, null, (connection, result) => {
            try {
                const [credentials] = connection.call_finish(result).deepUnpack();
                const pid = credentials.ProcessID?.deepUnpack();
                const uid = credentials.UnixUserID?.deepUnpack();
                done(pid !== undefined && callerAllowed(pid, uid));
            } catch (e) {
                done(false);
            }
        });
}

// The methods the object answers, each behind the caller check. A method
// with an ...Async form answers through the invocation itself; the others
// return their value, packed here by the method's out arguments.
function guarded(service) {
    const object = {};
    for (const method of Gio.DBusInterfaceInfo.new_for_xml(INTERFACE).methods) {
        const name = method.name;
        const signature = `(${method.out_args.map(a => a.signature).join('')})`;
        object[`${name}Async`] = (params, invocation) => {
            checkCaller(invocation.get_sender(), allowed => {
                if (!allowed) {
                    invocation.return_dbus_error(ACCESS_DENIED, 'callers inside an application sandbox are refused');
                    return;
                }
                if (service[`${name}Async`]) {
                    service[`${name}Async`](params, invocation);
                    return;
                }
                try {
                    invocation.return_value(new GLib.Variant(signature, [service[name](...params)]));
                } catch (e) {
                    invocation.return_dbus_error('org.freedesktop.DBus.Error.Failed', e.message);
                }
            });
        };
    }
    return object;
}

// Reads the shell's modules from `shell` (Gio, GLib, Meta, Shell, Main,
// Keyboard: the keyboard status module) and answers the extension's enable
// and disable.
export class CompanionService {
    constructor(shell) {
        ({ Gio, GLib, Meta, Shell, Main, Keyboard } = shell);
    }

    enable() {
        this._watch = new WindowWatch();
        this._commits = new TextCommits();
        const service = new CompanionShell(this._watch, this._commits);
        this._service = Gio.DBusExportedObject.wrapJSObject(INTERFACE, guarded(service));
        this._service.export(Gio.DBus.session, OBJECT_PATH);
        this._nameId = Gio.bus_own_name_on_connection(Gio.DBus.session, BUS_NAME,
            Gio.BusNameOwnerFlags.NONE, null, null);
    }

    disable() {
        Gio.bus_unown_name(this._nameId);
        this._watch.destroy();
        this._watch = null;
        this._commits.destroy();
        this._commits = null;
        this._service.unexport();
        this._service = null;
    }
}

// The interface's XML, for the test that compares what both forms export.
export const INTERFACE_XML = INTERFACE;
