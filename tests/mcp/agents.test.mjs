// What agents rely on, through both official clients on the simulated
// 2880x1800 desktop: the protocol era each ends in (from the recorded
// messages), screenshots that fit hosts and models with the scale that maps
// them back, clicks in screenshot pixels, zoom, observe, settle, wait_for,
// and the safety options. Argument: the directory holding tarnwick-mcp and
// the companions.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { connect, connectV2, LogReader, root, structured } from './support.mjs';

const programDir = process.argv[2];
assert.ok(programDir, 'usage: node agents.test.mjs PROGRAM_DIR');
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tarnwick-mcp-agents-'));
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));
const retina = `${root}/tests/mcp/scenes/desktop-2880x1800.json`;
const clients = { 'SDK 1.x': connect, 'client 2.x': (dir, args) => connectV2(dir, args) };

const readLines = (file) => fs.readFileSync(file, 'utf8').trim().split('\n').map((line) => JSON.parse(line));
const pngSize = (data) => { const png = Buffer.from(data, 'base64'); return [png.readUInt32BE(16), png.readUInt32BE(20)]; };

// A session on the scene whose every result has a non-empty text part.
async function session(connectWith, name, extra = []) {
  const log = path.join(scratch, `${name}.jsonl`);
  const { client } = await connectWith(programDir, ['--sim', retina, log, ...extra]);
  const call = async (tool, args = {}) => {
    const result = await client.callTool({ name: tool, arguments: args });
    const texts = result.content.filter((c) => c.type === 'text');
    assert.ok(texts.length > 0 && texts.every((c) => c.text.length > 0), `${tool}: an empty text part`);
    return result;
  };
  return { client, call, log: new LogReader(log) };
}

test('the v2 client ends in the 2026-07-28 era, server/discover first and no initialize; SDK 1.x gets 2025-11-25', async () => {
  const modern = path.join(scratch, 'modern.jsonl');
  const v2 = await connectV2(programDir, ['--sim', retina], { record: modern });
  assert.equal(v2.client.getNegotiatedProtocolVersion(), '2026-07-28');
  assert.equal(v2.client.getServerVersion().name, 'tarnwick-mcp');
  const { tools } = await v2.client.listTools();
  assert.ok(tools.some((t) => t.name === 'observe'));
  await v2.client.callTool({ name: 'list_windows', arguments: {} });
  await v2.client.close();
  const sent = readLines(modern).filter((m) => m.from === 'client').map((m) => m.message);
  assert.equal(sent[0].method, 'server/discover');
  assert.ok(!sent.some((m) => m.method === 'initialize'));
  assert.ok(sent.every((m) => !('id' in m) || m.params._meta['io.modelcontextprotocol/protocolVersion'] === '2026-07-28'));
  const answers = readLines(modern).filter((m) => m.from === 'server').map((m) => m.message.result);
  assert.ok(answers.every((r) => r.resultType === 'complete'));
  assert.ok(answers[0].supportedVersions.includes('2026-07-28'));
  for (const r of answers.filter((r) => 'tools' in r || 'supportedVersions' in r)) {
    assert.ok(Number.isInteger(r.ttlMs) && r.ttlMs >= 0 && ['public', 'private'].includes(r.cacheScope));
  }

  const legacy = path.join(scratch, 'legacy.jsonl');
  const v1 = await connect(programDir, [`${root}/tests/mcp/recorder.mjs`, legacy, `${programDir}/tarnwick-mcp`, '--sim', retina],
    undefined, process.execPath);
  await v1.client.listTools();
  await v1.client.close();
  const lines = readLines(legacy);
  assert.equal(lines[0].message.method, 'initialize');
  assert.equal(lines.find((m) => m.from === 'server').message.result.protocolVersion, '2025-11-25');
  assert.ok(!lines.some((m) => m.from === 'server' && 'resultType' in (m.message.result ?? {})));
});

for (const [label, connectWith] of Object.entries(clients)) {
  test(`${label}: screenshots fit the limits and their scale maps screenshot pixels to screen points`, async () => {
    const { client, call, log } = await session(connectWith, `shots-${label}`);
    try {
      const { tools } = await client.listTools();
      assert.ok(JSON.stringify(tools).length < 30000, 'tools/list is 30 KB or more');
      for (const name of ['click', 'drag', 'scroll']) {
        assert.deepEqual(tools.find((t) => t.name === name).inputSchema.properties.coordinateSpace.enum, ['screen', 'screenshot']);
      }

      let shot = await call('screenshot');
      let facts = structured(shot, 'screenshot');
      assert.deepEqual(pngSize(shot.content[0].data), [facts.width, facts.height]);
      assert.deepEqual([facts.screenWidth, facts.screenHeight], [2880, 1800]);
      assert.ok(Math.max(facts.width, facts.height) <= 1568 && facts.width * facts.height <= 1150000);
      assert.ok(Math.abs(facts.width / facts.height - 1.6) < 0.01, 'proportions');
      assert.ok(JSON.stringify(shot).length < 1000000, 'the result is 1 MB or more');
      assert.ok(Math.abs(facts.scale - 2880 / facts.width) < 1e-9);
      const scale = facts.scale;

      log.next();
      await call('click', { x: 100, y: 50, coordinateSpace: 'screenshot' });
      const down = log.next().find((e) => e.type === 'event' && e.event.type === 1).event;
      assert.ok(Math.abs(down.x - 100 * scale) < 1e-6 && Math.abs(down.y - 50 * scale) < 1e-6, JSON.stringify(down));
      await call('drag', { fromX: 10, fromY: 10, toX: 20, toY: 10, durationMs: 150, coordinateSpace: 'screenshot' });
      const drag = log.next().filter((e) => e.type === 'event').map((e) => e.event);
      assert.ok(Math.abs(drag.at(-1).x - 20 * scale) < 1e-6);
      await call('scroll', { x: 5, y: 5, deltaY: -3, coordinateSpace: 'screenshot' });
      assert.ok(log.next().some((e) => e.type === 'event' && Math.abs(e.event.x - 5 * scale) < 1e-6));
      await call('click', { x: 100, y: 50 });  // screen points stay the default
      assert.equal(log.next().find((e) => e.type === 'event').event.x, 100);

      shot = await call('screenshot', { maxWidth: 800, maxHeight: 800 });
      facts = structured(shot, 'screenshot');
      assert.deepEqual([facts.width, facts.height], [800, 500]);
      assert.deepEqual(pngSize(shot.content[0].data), [800, 500]);
      assert.equal(facts.scale, 3.6);

      const zoom = await call('zoom', { x: 690, y: 630, width: 101, height: 40 });
      assert.deepEqual(pngSize(zoom.content[0].data), [101, 40]);
      assert.deepEqual(structured(zoom, 'zoom'), { x: 690, y: 630, width: 101, height: 40, scale: 1, screenWidth: 2880, screenHeight: 1800 });
      const outside = await call('zoom', { x: 5000, y: 0, width: 10, height: 10 });
      assert.equal(outside.isError, true);
    } finally {
      await client.close();
    }
  });

  test(`${label}: observe, settle and wait_for`, async () => {
    const { client, call, log } = await session(connectWith, `observe-${label}`);
    try {
      // The status line changes 0.1 s into the scene's virtual time.
      const started = Date.now();
      const later = structured(await call('wait_for', { text: 'autosaved', timeoutMs: 10000 }), 'wait_for');
      assert.equal(later.found, true);
      assert.ok(Date.now() - started < 9000);
      const started2 = Date.now();
      const never = structured(await call('wait_for', { text: 'no such words', timeoutMs: 700 }), 'wait_for');
      assert.equal(never.found, false);
      assert.ok(Date.now() - started2 >= 700 && never.waitedMs >= 700);

      const seen = await call('observe');
      const view = structured(seen, 'observe');
      assert.equal(seen.content[0].mimeType, 'image/png');
      const save = view.elements.find((e) => e.name === 'Save');
      // The button's frame is (700, 640) 80 x 24 points.
      assert.deepEqual([save.x, save.y, save.width, save.height],
        [700, 640, 80, 24].map((v) => Math.round(v / view.scale)));
      assert.equal(view.elements.find((e) => e.role === 'AXTextField').name, 'Name');  // the label when untitled
      assert.match(seen.content[1].text, /Save/);

      const few = await call('observe', { maxElements: 2 });
      assert.equal(structured(few, 'observe').elements.length, 2);
      assert.equal(structured(few, 'observe').omitted, 3);
      assert.match(few.content[1].text, /3 more controls were left out.*maxElements/);

      log.next();
      const pressed = await call('press_element', { ref: save.ref, settle: true });
      const after = structured(pressed, 'press_element');
      assert.equal(after.settled, true);
      assert.equal(after.ok, true);
      assert.ok(after.elements.some((e) => e.name === 'Saved'));  // the settled screen, read after the press
      assert.ok(log.next().filter((e) => e.type === 'capture').length >= 2);
      const clicked = structured(await call('click', { x: save.x, y: save.y, coordinateSpace: 'screenshot', settle: true }), 'click');
      assert.equal(clicked.settled, true);
    } finally {
      await client.close();
    }
  });
}

test('--deny-app refuses to act on that application; --read-only offers no acting tool; --audit keeps typed text as its length', async () => {
  const audit = path.join(scratch, 'audit.jsonl');
  const { client, call, log } = await session(connect, 'safety', ['--deny-app', 'org.example.Editor', '--deny-app', '900', '--audit', audit]);
  try {
    const refusals = [
      ['type_text', { text: 'secret words' }],           // the Editor is in front
      ['press_keys', { keys: 'cmd+a' }],
      ['click', { x: 150, y: 110 }],                       // on the Editor's window
      ['focus_application', { pid: 812 }],                 // named by pid, denied by id
      ['focus_window', { pid: 900, windowId: 44 }],        // denied by pid
      ['press_element', { ref: 'ax1:812:ab194a8f:5' }],
    ];
    log.next();
    for (const [tool, args] of refusals) {
      const result = await call(tool, args);
      assert.equal(result.isError, true, tool);
      assert.match(result.content[0].text, /--deny-app/, tool);
    }
    assert.ok(!log.next().some((e) => e.type === 'event' || e.type === 'activate' || e.type === 'action'), 'a denied call acted');
    const desktop = await call('click', { x: 2000, y: 1500 });  // no window there
    assert.equal(desktop.isError, false);
    assert.equal((await call('list_windows')).isError, false);
  } finally {
    await client.close();
  }
  const lines = readLines(audit);
  assert.equal(lines.length, 8);
  assert.deepEqual(lines[0].arguments, { textLength: 12 });
  assert.ok(!fs.readFileSync(audit, 'utf8').includes('secret'));
  assert.deepEqual(lines.map((l) => l.outcome), ['error', 'error', 'error', 'error', 'error', 'error', 'ok', 'ok']);
  assert.ok(lines.every((l) => !Number.isNaN(Date.parse(l.time)) && typeof l.tool === 'string'));

  const readOnly = await session(connectV2, 'read-only', ['--read-only']);
  try {
    const { tools } = await readOnly.client.listTools();
    assert.ok(tools.length > 5 && tools.every((t) => t.annotations.readOnlyHint), tools.map((t) => t.name).join());
    await assert.rejects(readOnly.client.callTool({ name: 'click', arguments: { x: 1, y: 1 } }));
  } finally {
    await readOnly.client.close();
  }
});
