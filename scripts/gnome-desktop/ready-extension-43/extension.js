// Part of scripts/desktop's GNOME test desktop, never installed elsewhere:
// the shell starts in the Overview, which covers the windows tests look at.
'use strict';

const Main = imports.ui.main;

var Extension = class {
    enable() {
        this._startupId = 0;
        if (Main.layoutManager._startingUp) {
            this._startupId = Main.layoutManager.connect('startup-complete', () => Main.overview.hide());
        } else {
            Main.overview.hide();
        }
    }

    disable() {
        if (this._startupId)
            Main.layoutManager.disconnect(this._startupId);
        this._startupId = 0;
    }
};

function init() {
    return new Extension();
}
