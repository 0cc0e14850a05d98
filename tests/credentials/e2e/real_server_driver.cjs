// Starts the real local server (real-server.cjs beside this file) as the shell started this
// process, and once it is listening drives its OpenRouter key calls over HTTP with the server
// token, the way the settings page does. $KEY_PHASE picks the step: "save" keeps a key with
// "remember"; "readback" reads what a new run finds and then forgets the saved key. What the
// server answered goes to $FIXTURE_OUT/<phase>.json.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const out = process.env.FIXTURE_OUT;
const phase = process.env.KEY_PHASE || 'save';
const key = process.env.KEY_TEXT || '';
const token = process.env.OSTRAVINE_SERVER_TOKEN;

function write(value) {
  fs.writeFileSync(path.join(out, `${phase}.json.tmp`), JSON.stringify(value));
  fs.renameSync(path.join(out, `${phase}.json.tmp`), path.join(out, `${phase}.json`));
}

async function call(base, method, route, body) {
  const response = await fetch(base + route, {
    method,
    headers: { authorization: `Bearer ${token}`, ...(body ? { 'content-type': 'application/json' } : {}) },
    body: body ? JSON.stringify(body) : undefined,
  });
  return { status: response.status, text: await response.text() };
}

async function openrouter(base, refresh) {
  const reply = await call(base, 'GET', `/api/providers${refresh ? '?refresh=true' : ''}`);
  const entry = JSON.parse(reply.text).providers.find((p) => p.id === 'openrouter');
  return { configured: entry.configured, credentials: entry.credentials };
}

async function drive(base) {
  const replies = [];
  const result = { phase };
  try {
    if (phase === 'save') {
      const saved = await call(base, 'POST', '/api/providers/openrouter/key', { apiKey: key, remember: true, forget: false });
      replies.push(saved.text);
      result.saveStatus = saved.status;
      result.after = await openrouter(base, true);
    } else {
      result.found = await openrouter(base, true);
      const forgot = await call(base, 'POST', '/api/providers/openrouter/key', { apiKey: '', remember: false, forget: true });
      replies.push(forgot.text);
      result.forgetStatus = forgot.status;
      result.after = await openrouter(base, true);
    }
    result.keyInReplies = key !== '' && replies.some((text) => text.includes(key));
  } catch (error) {
    result.error = String(error);
  }
  write(result);
}

// The readiness line carries the address; pass it on unchanged and start driving.
const writeOut = process.stdout.write.bind(process.stdout);
let started = false;
process.stdout.write = (chunk, ...rest) => {
  const text = String(chunk);
  if (!started && text.includes('http://')) {
    started = true;
    const base = 'http://' + text.split('http://')[1].trim();
    setTimeout(() => void drive(base), 0);
  }
  return writeOut(chunk, ...rest);
};

require(path.join(__dirname, 'real-server.cjs'));
