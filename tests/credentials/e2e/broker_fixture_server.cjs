// Stands in for the local server inside a temporary app directory: takes the broker's address
// and token from its environment, saves, reads and forgets keys through the broker, writes
// what it saw to $FIXTURE_OUT/broker.json, and serves a page like a real server would.
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const path = require('node:path');

const out = process.env.FIXTURE_OUT;
const portIndex = process.argv.indexOf('--port');
const port = portIndex > 0 ? Number(process.argv[portIndex + 1]) : 0;

// One request: connect, write the JSON, shut down the sending side, read until closed.
function ask(address, request) {
  const [host, portText] = address.split(':');
  return new Promise((resolve) => {
    const socket = net.connect({ host, port: Number(portText) });
    const chunks = [];
    socket.on('connect', () => socket.end(typeof request === 'string' ? request : JSON.stringify(request)));
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('error', () => {});
    socket.on('close', () => resolve(Buffer.concat(chunks).toString('utf8')));
  });
}

async function exercise() {
  const address = process.env.OSTRAVINE_CREDENTIAL_BROKER;
  const token = process.env.OSTRAVINE_CREDENTIAL_TOKEN;
  const result = {
    broker: address ?? null,
    tokenForm: /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/.test(token ?? ''),
    tokensDiffer: token !== process.env.OSTRAVINE_SERVER_TOKEN,
    replies: [],
  };
  if (address && token) {
    const steps = [
      ['save openrouter', { token, account: 'openrouter', action: 'save', key: 'sk-or-e2e-1' }],
      ['save quorvex', { token, account: 'quorvex', action: 'save', key: 'qv-e2e-"\\-2' }],
      ['read openrouter', { token, action: 'read' }],
      ['read quorvex', { token, account: 'quorvex', action: 'read' }],
      ['forget openrouter', { token, account: 'openrouter', action: 'forget' }],
      ['read openrouter', { token, account: 'openrouter', action: 'read' }],
      ['wrong token', { token: token.replace(/.$/, (c) => (c === '0' ? '1' : '0')), action: 'read' }],
    ];
    for (const [name, request] of steps) result.replies.push([name, await ask(address, request)]);
  }
  write(result);
}

function write(value) {
  fs.writeFileSync(path.join(out, 'broker.json.tmp'), JSON.stringify(value));
  fs.renameSync(path.join(out, 'broker.json.tmp'), path.join(out, 'broker.json'));
}

const server = http.createServer((req, res) => {
  if (req.method === 'POST' && req.url === '/loaded') {
    fs.writeFileSync(path.join(out, 'loaded.json'), '{}');
    res.writeHead(204).end();
    return;
  }
  res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
  res.end('<!doctype html><meta charset=utf-8><title>Broker fixture</title>' +
    '<style>body{font:16px sans-serif;margin:40px;background:#eef0f6}</style>' +
    '<h1>Broker fixture server</h1><p>Keys were saved, read and forgotten through the broker.</p>' +
    "<script>addEventListener('load', () => fetch('/loaded', { method: 'POST' }));</script>");
});
server.listen(port, '127.0.0.1', () => {
  process.stdout.write(`broker fixture listening on http://127.0.0.1:${server.address().port}\n`);
  exercise().catch((error) => {
    write({ error: String(error) });
  });
});
// Never outlive the test that started the application.
setTimeout(() => process.exit(0), 120_000).unref();
