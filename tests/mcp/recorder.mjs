// Runs a server and appends every message line between it and its client
// to a log, one JSON object a line: {pid, from: "client"|"server", message}.
//   node recorder.mjs LOG COMMAND ARGS...
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import readline from 'node:readline';

const [log, command, ...args] = process.argv.slice(2);
const server = spawn(command, args, { stdio: ['pipe', 'pipe', 'inherit'] });
const note = (from, line) => fs.appendFileSync(log, JSON.stringify({ pid: process.pid, from, message: JSON.parse(line) }) + '\n');

readline.createInterface({ input: process.stdin }).on('line', (line) => {
  note('client', line);
  server.stdin.write(line + '\n');
}).on('close', () => server.stdin.end());
readline.createInterface({ input: server.stdout }).on('line', (line) => {
  note('server', line);
  process.stdout.write(line + '\n');
});
for (const signal of ['SIGTERM', 'SIGINT']) process.on(signal, () => server.kill(signal));
server.on('exit', (code, signal) => process.exit(code ?? (signal ? 1 : 0)));
