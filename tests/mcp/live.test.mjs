// tarnwick-mcp on a private X11 desktop (run inside `scripts/desktop run`),
// through the official MCP client: a screenshot the size the X server
// reports, a click where the X server then has the pointer, and typing and
// key chords into a zenity entry dialog, which prints what it received.
// Argument: the directory holding tarnwick-mcp and the companion.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { test } from 'node:test';
import { connect, sleep, structured } from './support.mjs';

const programDir = process.argv[2];
assert.ok(programDir, 'usage: node live.test.mjs PROGRAM_DIR');
assert.ok(process.env.DISPLAY, 'run inside scripts/desktop run');

const xdotool = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' });

test('screenshot, click, typing and key chords on the X11 desktop', async (t) => {
  // The SDK passes a bare environment unless told; the companion needs the desktop's.
  const { client } = await connect(programDir, [], process.env);
  t.after(() => client.close());
  const call = async (name, args = {}) => structured(await client.callTool({ name, arguments: args }), name);

  const shot = await client.callTool({ name: 'screenshot', arguments: {} });
  const facts = structured(shot, 'screenshot');
  const png = Buffer.from(shot.content[0].data, 'base64');
  assert.equal(png.subarray(1, 4).toString(), 'PNG');
  assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [facts.width, facts.height]);
  const screen = execFileSync('xdpyinfo', { encoding: 'utf8' }).match(/dimensions:\s+(\d+)x(\d+)/);
  assert.deepEqual([facts.width, facts.height], [Number(screen[1]), Number(screen[2])]);

  await call('click', { x: 7, y: 9 });
  assert.match(xdotool('getmouselocation'), /^x:7 y:9 /);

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
  await call('type_text', { text: 'draft' });
  await call('press_keys', { keys: 'ctrl+a' });
  await call('type_text', { text: 'hello mcpX' });
  await call('press_keys', { keys: 'BackSpace' });
  await call('press_keys', { keys: 'Return' });
  assert.equal(await ended, 0);
  assert.equal(answer, 'hello mcp\n');
});
