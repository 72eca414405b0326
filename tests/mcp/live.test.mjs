// tarnwick-mcp on a private X11 desktop (run inside `scripts/desktop run`),
// through both official MCP clients: a screenshot of the screen the X server
// reports, clicks in screen points and in screenshot pixels where the X
// server then has the pointer, observe's screen, and typing and key chords
// into a zenity entry dialog, which prints what it received.
// Argument: the directory holding tarnwick-mcp and the companion.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { test } from 'node:test';
import { connect, connectV2, sleep, structured } from './support.mjs';

const programDir = process.argv[2];
assert.ok(programDir, 'usage: node live.test.mjs PROGRAM_DIR');
assert.ok(process.env.DISPLAY, 'run inside scripts/desktop run');

const pngSize = (data) => { const png = Buffer.from(data, 'base64'); return [png.readUInt32BE(16), png.readUInt32BE(20)]; };
const xdotool = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' });

const clients = { 'SDK 1.x': (dir) => connect(dir, [], process.env), 'client 2.x': (dir) => connectV2(dir, [], { env: process.env }) };

for (const [label, connectWith] of Object.entries(clients)) test(`${label}: screenshot, clicks, observe, typing and key chords on the X11 desktop`, async (t) => {
  // The SDKs pass a bare environment unless told; the companion needs the desktop's.
  const { client } = await connectWith(programDir);
  t.after(() => client.close());
  const call = async (name, args = {}) => structured(await client.callTool({ name, arguments: args }), name);

  const shot = await client.callTool({ name: 'screenshot', arguments: {} });
  const facts = structured(shot, 'screenshot');
  const png = Buffer.from(shot.content[0].data, 'base64');
  assert.equal(png.subarray(1, 4).toString(), 'PNG');
  assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [facts.width, facts.height]);
  const screen = execFileSync('xdpyinfo', { encoding: 'utf8' }).match(/dimensions:\s+(\d+)x(\d+)/);
  assert.deepEqual([facts.screenWidth, facts.screenHeight], [Number(screen[1]), Number(screen[2])]);
  assert.ok(facts.width * facts.height <= 1150000 && Math.max(facts.width, facts.height) <= 1568);

  await call('click', { x: 7, y: 9 });
  assert.match(xdotool('getmouselocation'), /^x:7 y:9 /);
  await call('click', { x: 100, y: 60, coordinateSpace: 'screenshot' });
  const [px, py] = xdotool('getmouselocation').match(/^x:(\d+) y:(\d+)/).slice(1).map(Number);
  assert.ok(Math.abs(px - 100 * facts.scale) <= 1 && Math.abs(py - 60 * facts.scale) <= 1, `${px},${py} for scale ${facts.scale}`);

  const title = 'tarnwick mcp entry';
  const dialog = spawn('zenity', ['--entry', `--title=${title}`, '--text=name'], { stdio: ['ignore', 'pipe', 'inherit'] });
  t.after(() => { if (dialog.exitCode === null) dialog.kill(); });
  let answer = '';
  dialog.stdout.on('data', (chunk) => { answer += chunk; });
  const ended = new Promise((resolve) => dialog.on('exit', resolve));

  let window;
  for (let i = 0; i < 200 && !window; i++) {
    window = (await call('list_windows')).windows.find((w) => w.title === title);
    if (!window) await sleep(50);
  }
  assert.ok(window, 'the dialog never showed in list_windows');
  await call('focus_application', { pid: window.pid });
  // This desktop runs no accessibility bus: observe still gives the screen, and says why it lists no controls.
  const seen = await client.callTool({ name: 'observe', arguments: {} });
  assert.deepEqual(pngSize(seen.content[0].data), [facts.width, facts.height]);
  assert.match(seen.content[1].text, /controls could not be read|controls of the front window/);
  await call('type_text', { text: 'draft' });
  await call('press_keys', { keys: 'ctrl+a' });
  await call('type_text', { text: 'hello mcpX' });
  await call('press_keys', { keys: 'BackSpace' });
  await call('press_keys', { keys: 'Return' });
  assert.equal(await ended, 0);
  assert.equal(answer, 'hello mcp\n');
});
