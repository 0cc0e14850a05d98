#!/usr/bin/env bash
# Runs the real executable from a temporary app directory whose server is the broker fixture,
# under Xvfb and against a private Secret Service, and checks what the fixture got from the
# broker and what ended up in the keyring.
# Usage: run_app_with_broker.sh <ostravine executable> <node runtime>
set -euo pipefail
exe="$1"
node="$2"
here="$(cd "$(dirname "$0")" && pwd)"
[ -x "$exe" ] || { echo "no executable at $exe" >&2; exit 1; }
[ -x "$node" ] || { echo "no Node.js runtime at $node" >&2; exit 1; }

if [ -z "${OSTRAVINE_E2E_INNER:-}" ]; then
  export OSTRAVINE_E2E_INNER=1
  exec "$here/../with_keyring.sh" xvfb-run -a "$0" "$@"
fi

app="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill -TERM -- "-$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$app"
}
trap cleanup EXIT
mkdir -p "$app/resources"
cp "$exe" "$app/ostravine"
ln -s "$(readlink -f "$node")" "$app/ostravine-node"
cp "$here/broker_fixture_server.cjs" "$app/resources/server.cjs"
export OSTRAVINE_E2E_RESULT="$app/result.json"
# WebKitGTK under Xvfb as root, in tests only.
export WEBKIT_DISABLE_COMPOSITING_MODE=1 LIBGL_ALWAYS_SOFTWARE=1
# Stale values must never reach the server: the shell replaces them with its own.
export OSTRAVINE_CREDENTIAL_BROKER=127.0.0.1:1 OSTRAVINE_CREDENTIAL_TOKEN=stale

setsid "$app/ostravine" >"$app/app.log" 2>&1 &
pid=$!
for _ in $(seq 600); do
  [ -s "$OSTRAVINE_E2E_RESULT" ] && break
  kill -0 "$pid" 2>/dev/null || { echo "the application ended early:" >&2; cat "$app/app.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$OSTRAVINE_E2E_RESULT" ] || { echo "the fixture server wrote no result" >&2; cat "$app/app.log" >&2; exit 1; }

stored_quorvex="$(secret-tool lookup service dev.ostravine.desktop account quorvex || true)"
stored_openrouter="$(secret-tool lookup service dev.ostravine.desktop account openrouter || true)"
label="$(secret-tool search service dev.ostravine.desktop account quorvex 2>&1 | sed -n 's/^label = //p')"

"$node" - "$OSTRAVINE_E2E_RESULT" "$stored_quorvex" "$stored_openrouter" "$label" <<'JS'
const fs = require('node:fs');
const [resultPath, storedQuorvex, storedOpenrouter, label] = process.argv.slice(2);
const result = JSON.parse(fs.readFileSync(resultPath, 'utf8'));
const expected = [
  ['save openrouter', '{"key":null,"ok":true}'],
  ['save quorvex', '{"key":null,"ok":true}'],
  ['read openrouter', '{"key":"sk-or-e2e-1","ok":true}'],
  ['read quorvex', '{"key":"qv-e2e-\\"\\\\-2","ok":true}'],
  ['forget openrouter', '{"key":null,"ok":true}'],
  ['read openrouter', '{"key":null,"ok":true}'],
  ['wrong token', ''],
];
const failures = [];
const check = (what, actual, wanted) => {
  if (JSON.stringify(actual) !== JSON.stringify(wanted)) failures.push(`${what}: got ${JSON.stringify(actual)}, want ${JSON.stringify(wanted)}`);
};
if (result.error) failures.push(`fixture error: ${result.error}`);
check('broker address form', /^127\.0\.0\.1:\d+$/.test(result.broker ?? '') && result.broker !== '127.0.0.1:1', true);
check('credential token form', result.tokenForm, true);
check('credential token differs from the server token', result.tokensDiffer, true);
check('replies', result.replies, expected);
check('quorvex key in the keyring', storedQuorvex, 'qv-e2e-"\\-2');
check('openrouter key in the keyring', storedOpenrouter, '');
check('keyring item label', label, 'quorvex.dev.ostravine.desktop');
if (failures.length) {
  console.error(failures.join('\n'));
  process.exit(1);
}
console.log(`broker end-to-end: ${result.replies.length} requests through ${result.broker} as expected`);
JS
