// tarnwick-mcp end to end on the simulated desktop, through the official
// MCP client: the tool list and its schemas, every tool with what the
// scene's log says it did, cancellation, a companion killed mid-call, and
// the JSON-RPC framing. Argument: the directory holding tarnwick-mcp and
// the companions.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import Ajv from 'ajv';
import { childrenOf, companionOf, connect, LogReader, root, sleep, structured } from './support.mjs';

const programDir = process.argv[2];
assert.ok(programDir, 'usage: node sim.test.mjs PROGRAM_DIR');
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tarnwick-mcp-'));
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));
const desktop = `${root}/docs/examples/desktop.json`;

const fixedTools = ['screenshot', 'list_windows', 'list_applications', 'focus_application', 'focus_window',
  'window_action', 'click', 'drag', 'scroll', 'type_text', 'press_keys', 'paste_text', 'ui_tree', 'find_element',
  'focused_element', 'press_element', 'set_element_value', 'select_menu_item', 'file_dialog', 'input_sources'];
const lookOnly = new Set(['screenshot', 'zoom', 'observe', 'wait_for', 'list_windows', 'list_applications', 'frontmost_application', 'ui_tree',
  'find_element', 'focused_element', 'input_activity']);

// One server on a scene with its log, for one test.
async function simSession(scene, name) {
  const log = path.join(scratch, `${name}.jsonl`);
  const session = await connect(programDir, ['--sim', scene, log]);
  return { ...session, log: new LogReader(log) };
}

test('lists every tool with a description, schemas that compile, and annotations', async () => {
  const { client } = await simSession(desktop, 'list');
  try {
    assert.equal(client.getServerVersion().name, 'tarnwick-mcp');
    assert.equal(client.getServerVersion().version, '0.1.0');
    assert.ok(client.getServerCapabilities().tools);
    const { tools } = await client.listTools();
    const names = tools.map((t) => t.name);
    for (const name of [...fixedTools, 'permissions', 'input_activity']) assert.ok(names.includes(name), name);
    const ajv = new Ajv({ strict: true, allErrors: true });
    for (const tool of tools) {
      assert.ok(tool.description.length > 20, tool.name);
      assert.equal(tool.inputSchema.type, 'object', tool.name);
      ajv.compile(tool.inputSchema);
      assert.equal(tool.outputSchema?.type, 'object', tool.name);
      ajv.compile(tool.outputSchema);
      assert.equal(tool.annotations.readOnlyHint, lookOnly.has(tool.name), tool.name);
      if (!tool.annotations.readOnlyHint) assert.equal(typeof tool.annotations.destructiveHint, 'boolean', tool.name);
    }
  } finally {
    await client.close();
  }
});

test('every tool acts on the simulated desktop as the log shows', async () => {
  const { client, log } = await simSession(desktop, 'tools');
  // Calls a tool (the client checks structured content against the output
  // schema) and returns its structured content and the log entries it made.
  const call = async (name, args = {}) => {
    const result = await client.callTool({ name, arguments: args });
    return { out: structured(result, name), entries: log.next(), result };
  };
  const events = (entries) => entries.filter((e) => e.type === 'event').map((e) => e.event);
  try {
    let r = await call('screenshot');
    assert.deepEqual(r.result.content[0], { type: 'image', mimeType: 'image/png',
      data: 'iVBORw0KGgoAAAANSUhEUgAAAAQAAAACCAIAAADwyuo0AAAAE0lEQVR4AWP5//8/AwwwwRggGgBIVAMECOfj8QAAAABJRU5ErkJggg==' });
    assert.match(r.result.content[1].text, /4x2 pixels/);
    assert.deepEqual([r.out.width, r.out.height], [4, 2]);
    assert.ok(r.entries.some((e) => e.type === 'capture' && 'display' in e));

    r = await call('screenshot', { bundleId: 'org.example.Editor' });
    assert.equal(r.out.windowId, 31);
    assert.ok(r.entries.some((e) => e.type === 'capture' && e.window === 31));

    r = await call('list_windows');
    assert.deepEqual(r.out.windows.map((w) => w.windowId), [31, 44]);
    r = await call('list_applications');
    assert.ok(r.out.applications.some((a) => a.pid === 812 && a.active));
    r = await call('frontmost_application');
    assert.equal(r.out.bundleId, 'org.example.Editor');
    r = await call('input_activity');
    assert.ok(r.out.keyDownAgoMs >= 1234);  // the scene's 1234 ms, aged by the virtual clock
    r = await call('permissions');
    assert.equal(r.out.accessibility, 'granted');
    r = await call('permissions', { request: 'screen-capture' });
    assert.deepEqual(r.out, { kind: 'screen-capture', state: 'granted' });

    r = await call('ui_tree');
    const byLabel = Object.fromEntries(r.out.elements.map((e) => [e.label ?? e.title, e.ref]));
    r = await call('find_element', { text: 'WRAP' });
    assert.deepEqual(r.out, { status: 'ok', found: true, role: 'AXCheckBox' });
    r = await call('focused_element', { x: 710, y: 650.5 });
    assert.equal(r.out.at.title, 'Save');
    r = await call('set_element_value', { ref: byLabel.Name, text: 'Quarterly report' });
    assert.ok(r.entries.some((e) => e.type === 'set' && e.element === 'name' && e.value === 'Quarterly report'));
    r = await call('press_element', { ref: byLabel.Save });
    assert.ok(r.entries.some((e) => e.type === 'action' && e.element === 'save' && e.action === 'AXPress'));
    const stale = await client.callTool({ name: 'press_element', arguments: { ref: byLabel.Save } });
    assert.equal(stale.isError, true);
    assert.match(stale.content[0].text, /stale-ref/);
    log.next();
    r = await call('select_menu_item', { path: ['File', 'Save As...'] });
    assert.deepEqual(r.out.path, ['File', 'Save As…']);
    assert.ok(r.entries.some((e) => e.type === 'action' && e.element === 'save-as'));

    r = await call('focus_application', { bundleId: 'org.example.Viewer' });
    assert.ok(r.entries.some((e) => e.type === 'activate' && e.pid === 900));
    r = await call('focus_window', { pid: 812, windowId: 31 });
    assert.equal(r.out.frontmost, true);
    assert.ok(r.entries.some((e) => e.type === 'activate' && e.pid === 812));
    // The window server's list keeps the old frame, so the window is moved last.
    r = await call('window_action', { pid: 812, windowId: 31, op: 'move', x: 200, y: 150 });
    assert.deepEqual(r.out.frame, { x: 200, y: 150, w: 800, h: 600 });
    assert.ok(r.entries.some((e) => e.type === 'set' && e.attribute === 'AXPosition'));

    r = await call('click', { x: 740, y: 652, count: 2 });
    const downs = events(r.entries).filter((e) => e.type === 1);
    assert.deepEqual(downs.map((e) => [e.x, e.y, e.clickState]), [[740, 652, 1], [740, 652, 2]]);
    r = await call('click', { x: 5, y: 6, button: 'right' });
    assert.ok(events(r.entries).some((e) => e.type === 3 && e.x === 5 && e.y === 6));
    r = await call('drag', { fromX: 200, fromY: 300, toX: 600, toY: 300, durationMs: 200 });
    const drag = events(r.entries);
    assert.deepEqual([drag[0].type, drag.at(-1).type, drag.at(-1).x], [1, 2, 600]);
    assert.ok(drag.some((e) => e.type === 6));
    r = await call('scroll', { x: 400, y: 300, deltaY: -120 });
    assert.ok(events(r.entries).some((e) => e.type === 22 && e.wheel1 === -120));

    r = await call('type_text', { text: 'Hi' });
    assert.deepEqual(r.out, { ok: true, typed: 2 });
    assert.deepEqual(events(r.entries).filter((e) => e.type === 10 && e.keyCode !== 56).map((e) => e.keyCode), [4, 34]);
    r = await call('press_keys', { keys: 'cmd+shift+a' });
    assert.deepEqual(events(r.entries).filter((e) => e.type === 10).map((e) => [e.keyCode, e.flags]), [[0, 0x120000]]);
    r = await call('press_keys', { keys: 'ctrl+Page_Down' });
    assert.deepEqual(events(r.entries).filter((e) => e.type === 10).map((e) => [e.keyCode, e.flags]), [[121, 0x40000]]);
    r = await call('paste_text', { text: 'hello' });
    assert.ok(r.entries.some((e) => e.type === 'pasteboard-set-string' && e.text === 'hello'));

    r = await call('input_sources');
    assert.equal(r.out.id, 'com.apple.keylayout.US');
    r = await call('input_sources', { action: 'select', id: 'org.example.keylayout.Greek' });
    assert.ok(r.entries.some((e) => e.type === 'select-input-source' && e.id === 'org.example.keylayout.Greek'));
    r = await call('input_sources', { action: 'ascii' });
    assert.equal(r.out.switched, true);

    const bad = await client.callTool({ name: 'click', arguments: { x: 1 } });
    assert.equal(bad.isError, true);
    assert.match(bad.content[0].text, /'y'/);
    await assert.rejects(client.callTool({ name: 'no_such_tool', arguments: {} }), (e) => e.code === -32602);
  } finally {
    await client.close();
  }

  const sheet = await simSession(`${root}/docs/examples/save-sheet.json`, 'sheet');
  try {
    const result = await sheet.client.callTool({ name: 'file_dialog', arguments: { path: '~/Documents' } });
    assert.deepEqual(structured(result, 'file_dialog'), { ok: true, closed: true, dialog: 'sheet', method: 'ax' });
    assert.ok(sheet.log.next().some((e) => e.type === 'set' && e.element === 'goto' && e.value === '~/Documents'));
  } finally {
    await sheet.client.close();
  }
});

test('a cancelled call gets no result; a companion killed mid-call gives an error result, then a new one serves', async () => {
  const { client, transport, errors } = await simSession(desktop, 'cancel');
  try {
    await client.callTool({ name: 'list_windows', arguments: {} });
    const first = await companionOf(transport.pid);

    // The companion is stopped, so the call stays in flight until cancelled.
    process.kill(first, 'SIGSTOP');
    const abort = new AbortController();
    const cancelled = client.callTool({ name: 'list_applications', arguments: {} }, undefined, { signal: abort.signal });
    await sleep(100);
    abort.abort('changed my mind');
    await assert.rejects(cancelled);
    await sleep(100);  // for the server to read the cancellation before the companion answers
    process.kill(first, 'SIGCONT');
    await client.callTool({ name: 'list_windows', arguments: {} });
    await client.ping();
    assert.deepEqual(errors.map(String), [], 'a result arrived for the cancelled call');

    process.kill(first, 'SIGSTOP');
    const inFlight = client.callTool({ name: 'list_windows', arguments: {} });
    await sleep(200);  // for the server to pass the call to the stopped companion
    process.kill(first, 'SIGKILL');
    const failed = await inFlight;
    assert.equal(failed.isError, true);
    assert.match(failed.content[0].text, /companion ended \(killed by signal 9/);
    assert.ok(!childrenOf(transport.pid).some((c) => c.pid === first), 'the killed companion was not reaped');

    const again = await client.callTool({ name: 'list_windows', arguments: {} });
    assert.equal(structured(again, 'list_windows').windows.length, 2);
    const second = await companionOf(transport.pid);
    assert.notEqual(second, first);

    // A companion that ends between calls is replaced without failing the next call.
    process.kill(second, 'SIGKILL');
    await sleep(50);
    assert.equal(structured(await client.callTool({ name: 'list_windows', arguments: {} }), 'list_windows').windows.length, 2);
  } finally {
    await client.close();
  }
});

test('JSON-RPC framing: parse errors, batches, unknown methods, version negotiation, stdout only JSON', async () => {
  const server = spawn(`${programDir}/tarnwick-mcp`, ['--sim', desktop], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = [
    '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{},' +
      '"clientInfo":{"name":"raw","version":"1"}}}',
    '{"jsonrpc":"2.0","method":"notifications/initialized"}',
    'this is not JSON',
    '[{"jsonrpc":"2.0","id":2,"method":"ping"}]',
    '{"jsonrpc":"2.0","id":3,"method":"prompts/list"}',
    '{"jsonrpc":"2.0","id":4,"method":"ping"}',
  ];
  server.stdin.end(lines.join('\n') + '\n');
  let out = '';
  for await (const chunk of server.stdout) out += chunk;
  const replies = out.trimEnd().split('\n').map((line) => JSON.parse(line));
  assert.equal(replies[0].result.protocolVersion, '2025-11-25');
  assert.deepEqual(replies.slice(1).map((r) => [r.id, r.error?.code ?? 'ok']),
    [[null, -32700], [null, -32600], [3, -32601], [4, 'ok']]);
});

test('a companion that does not answer gives an error result within its bound, is killed, and the next call gets a new one', async () => {
  const { client, transport } = await simSession(desktop, 'stopped');
  try {
    await client.callTool({ name: 'list_windows', arguments: {} });
    const stopped = await companionOf(transport.pid);
    process.kill(stopped, 'SIGSTOP');
    const started = Date.now();
    const late = await client.callTool({ name: 'list_windows', arguments: {} });
    assert.ok(Date.now() - started < 30000);
    assert.equal(late.isError, true);
    assert.match(late.content[0].text, /did not answer within 5 seconds/);
    assert.ok(!fs.existsSync(`/proc/${stopped}`), 'the stopped companion was left behind');
    const again = await client.callTool({ name: 'list_windows', arguments: {} });
    assert.equal(structured(again, 'list_windows').windows.length, 2);
    assert.notEqual(await companionOf(transport.pid), stopped);
  } finally {
    await client.close();
  }
});
