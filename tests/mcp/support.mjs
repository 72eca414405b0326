// Helpers of the MCP client tests: a tarnwick-mcp server under one of the
// official clients (the 2025-era SDK 1.x, or the v2 client that negotiates
// the 2026-07-28 era), its companion child found through /proc, and logs.
import fs from 'node:fs';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { Client as ClientV2 } from '@modelcontextprotocol/client';
import { StdioClientTransport as StdioClientTransportV2 } from '@modelcontextprotocol/client/stdio';

export const root = new URL('../..', import.meta.url).pathname;

// Starts `programDir/tarnwick-mcp args...` and connects a client to it.
// `command` replaces tarnwick-mcp, to run it under recorder.mjs.
export async function connect(programDir, args, env = undefined, command = `${programDir}/tarnwick-mcp`) {
  const transport = new StdioClientTransport({ command, args, stderr: 'inherit', ...(env ? { env } : {}) });
  const client = new Client({ name: 'tarnwick-mcp-tests', version: '1.0.0' });
  const errors = [];
  client.onerror = (error) => errors.push(error);
  await client.connect(transport);
  return { client, transport, errors };
}

// Starts tarnwick-mcp under the v2 client with era negotiation on, its
// messages recorded in `record` (through recorder.mjs) when given.
export async function connectV2(programDir, args, { env, record } = {}) {
  const server = `${programDir}/tarnwick-mcp`;
  const command = record ? process.execPath : server;
  const commandArgs = record ? [new URL('recorder.mjs', import.meta.url).pathname, record, server, ...args] : args;
  const transport = new StdioClientTransportV2({ command, args: commandArgs, stderr: 'inherit', ...(env ? { env } : {}) });
  const client = new ClientV2({ name: 'tarnwick-mcp-tests', version: '2.0.0' }, { versionNegotiation: { mode: 'auto' } });
  const errors = [];
  client.onerror = (error) => errors.push(error);
  await client.connect(transport);
  return { client, transport, errors };
}

// The process ids whose parent is `pid`, from /proc.
export function childrenOf(pid) {
  const children = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try { stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8'); } catch { continue; }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (Number(fields[1]) === pid) children.push({ pid: Number(name), state: fields[0] });
  }
  return children;
}

// The one companion child of the server, waiting a little for it to start.
export async function companionOf(serverPid) {
  for (let i = 0; i < 200; i++) {
    const live = childrenOf(serverPid).filter((c) => c.state !== 'Z');
    if (live.length === 1) return live[0].pid;
    await sleep(10);
  }
  throw new Error(`server ${serverPid} has no single companion child: ${JSON.stringify(childrenOf(serverPid))}`);
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Reads a JSON-lines log from the line after the last one read.
export class LogReader {
  constructor(path) { this.path = path; this.seen = 0; }
  next() {
    const lines = fs.existsSync(this.path) ? fs.readFileSync(this.path, 'utf8').split('\n').filter(Boolean) : [];
    const fresh = lines.slice(this.seen).map((line) => JSON.parse(line));
    this.seen = lines.length;
    return fresh;
  }
  restart() { this.seen = 0; }
}

// The structured content of a successful call, failing on an error result.
export function structured(result, name) {
  if (result.isError) throw new Error(`${name} failed: ${JSON.stringify(result.content)}`);
  return result.structuredContent;
}
