// Both forms of the shell extension: the same uuid, the shell versions
// 43-44 and 45-49 each served by exactly one of them, and the same D-Bus
// interface exported (each form's own service.js loaded and read).
// Run with gjs -m: check_forms.js SHELL_EXTENSION_DIR
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import System from 'system';

const dir = Gio.File.new_for_path(ARGV[0]);
const failures = [];
const check = (ok, what) => { if (!ok) failures.push(what); };
const text = file => new TextDecoder().decode(file.load_contents(null)[1]);

const forms = {gnome43: ['43', '44'], gnome45: ['45', '46', '47', '48', '49']};
const interfaces = {};
for (const [form, versions] of Object.entries(forms)) {
    const folder = dir.get_child(form);
    const metadata = JSON.parse(text(folder.get_child('metadata.json')));
    check(metadata.uuid === 'companion-shell@tarnwick.org', `${form}: uuid ${metadata.uuid}`);
    check(JSON.stringify(metadata['shell-version']) === JSON.stringify(versions),
        `${form}: serves ${metadata['shell-version']}, not ${versions}`);
    check(folder.get_child('extension.js').query_exists(null), `${form}: no extension.js`);
    const module = await import(folder.get_child('service.js').get_uri());
    const info = Gio.DBusNodeInfo.new_for_xml(module.INTERFACE_XML);
    interfaces[form] = info.interfaces.map(i => ({
        name: i.name,
        methods: i.methods.map(m => `${m.name}(${m.in_args.map(a => a.signature).join('')})` +
            `->(${m.out_args.map(a => a.signature).join('')})`),
    }));
}
const [a, b] = Object.values(interfaces).map(JSON.stringify);
check(a === b, `the forms export different interfaces:\n${a}\n${b}`);
check(interfaces.gnome45[0]?.name === 'org.tarnwick.CompanionShell' &&
    interfaces.gnome45[0].methods.includes('GetVersion()->(u)'), `unexpected interface ${b}`);
// One service for both: the forms carry the same bytes of it.
check(text(dir.get_child('gnome43').get_child('service.js')) === text(dir.get_child('gnome45').get_child('service.js')),
    'gnome43/service.js and gnome45/service.js differ');
// The legacy form must stay a script the 43-44 shells can evaluate.
const legacy = text(dir.get_child('gnome43').get_child('extension.js'));
check(!/^\s*(import|export)\s/m.test(legacy), 'gnome43/extension.js uses module syntax');
check(/^export default class\b/m.test(text(dir.get_child('gnome45').get_child('extension.js'))),
    'gnome45/extension.js has no default class');

if (failures.length > 0) {
    printerr(failures.join('\n'));
    System.exit(1);
}
