// Part of scripts/desktop's GNOME test desktop, never installed elsewhere:
// the shell starts in the Overview, which covers the windows tests look at.
// The form for GNOME Shell 45 and later (ready-extension-43/ is the other).
import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

export default class TestDesktopReady extends Extension {
    enable() {
        this._startupId = 0;
        if (Main.layoutManager._startingUp)
            this._startupId = Main.layoutManager.connect('startup-complete', () => Main.overview.hide());
        else
            Main.overview.hide();
    }

    disable() {
        if (this._startupId)
            Main.layoutManager.disconnect(this._startupId);
        this._startupId = 0;
    }
}
