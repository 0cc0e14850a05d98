// Stands in for the local server inside a temporary app directory: takes the broker's address
// and token from its environment, saves, reads and forgets keys through the broker, writes
// what it saw to $OSTRAVINE_E2E_RESULT, then serves a page like a real server would.
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');

const resultPath = process.env.OSTRAVINE_E2E_RESULT;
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
  fs.writeFileSync(resultPath, JSON.stringify(result, null, 1));
}

const server = http.createServer((_req, res) => {
  res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
  res.end('<!doctype html><title>broker fixture</title><p>broker fixture</p>');
});
server.listen(port, '127.0.0.1', () => {
  process.stdout.write(`broker fixture listening on http://127.0.0.1:${server.address().port}\n`);
  exercise().catch((error) => {
    fs.writeFileSync(resultPath, JSON.stringify({ error: String(error) }));
  });
});
// Never outlive the test that started the application.
setTimeout(() => process.exit(0), 120_000).unref();
