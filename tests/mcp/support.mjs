// Helpers of the MCP client tests: a tarnwick-mcp server under the SDK's
// client, its companion child found through /proc, and the scene's log.
import fs from 'node:fs';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

export const root = new URL('../..', import.meta.url).pathname;

// Starts `programDir/tarnwick-mcp args...` and connects a client to it.
export async function connect(programDir, args, env = undefined) {
  const transport = new StdioClientTransport({
    command: `${programDir}/tarnwick-mcp`, args, stderr: 'inherit', ...(env ? { env } : {}),
  });
  const client = new Client({ name: 'tarnwick-mcp-tests', version: '1.0.0' });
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
