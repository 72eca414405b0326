// The extension's form for GNOME Shell 45-49, an ES module as those shells
// require; the service itself is shared with the 43-44 form (service.js).
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import Meta from 'gi://Meta';
import Shell from 'gi://Shell';

import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import * as Keyboard from 'resource:///org/gnome/shell/ui/status/keyboard.js';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

import {CompanionService} from './service.js';

export default class CompanionShellExtension extends Extension {
    enable() {
        this._service = new CompanionService({Gio, GLib, Meta, Shell, Main, Keyboard});
        this._service.enable();
    }

    disable() {
        this._service.disable();
        this._service = null;
    }
}
