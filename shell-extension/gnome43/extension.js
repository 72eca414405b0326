// The extension's form for GNOME Shell 43 and 44, which load extensions as
// scripts with `imports`. The service is the ES module shared with the 45-49
// form (service.js), loaded with a dynamic import; the name is owned once it
// has loaded.
'use strict';

const { Gio, GLib, Meta, Shell } = imports.gi;
const Main = imports.ui.main;
const Keyboard = imports.ui.status.keyboard;
const Me = imports.misc.extensionUtils.getCurrentExtension();

var Extension = class {
    constructor() {
        this._service = null;
        this._enabled = false;
    }

    enable() {
        this._enabled = true;
        import(Me.dir.get_child('service.js').get_uri()).then(module => {
            // Disabled (or enabled again) while it loaded: one service only.
            if (!this._enabled || this._service)
                return;
            this._service = new module.CompanionService({ Gio, GLib, Meta, Shell, Main, Keyboard });
            this._service.enable();
        }).catch(e => logError(e, 'companion-shell: cannot load service.js'));
    }

    disable() {
        this._enabled = false;
        this._service?.disable();
        this._service = null;
    }
};

function init() {
    return new Extension();
}
