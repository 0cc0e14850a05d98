#!/usr/bin/env bash
# Screenshots of window "main" on the built-in pages, for looking at by eye:
#   tests/main/screenshots.sh <ostravine executable> <node> <output directory>
# Runs each case under its own Xvfb display: the starting page (a fixture server that takes its
# time), NEEDS_NODE_PAGE (no runtime beside the executable and none on the search path),
# MISSING_FILES_PAGE (no server.cjs) and COULD_NOT_START_PAGE (a server that always ends at once).
set -euo pipefail
EXE="$(realpath "$1")"; NODE="$(realpath "$2")"; OUT="$(realpath -m "$3")"
FIXTURES="$(cd "$(dirname "$0")/fixtures" && pwd)"
mkdir -p "$OUT"

shot() { # name, seconds to wait, setup function
  local name="$1" wait="$2" setup="$3"
  local dir; dir="$(mktemp -d)"
  mkdir -p "$dir/resources" "$dir/home" "$dir/data" "$dir/out"
  cp "$EXE" "$dir/ostravine"; cp "$NODE" "$dir/ostravine-node"
  "$setup" "$dir"
  local path_value="$PATH"; [ -f "$dir/no-path" ] && path_value="$dir/empty-bin"
  xvfb-run -a -s "-screen 0 1400x900x24" bash -c '
    env PATH="$1" HOME="$2/home" USERPROFILE="$2/home" XDG_DATA_HOME="$2/data" \
        FIXTURE_OUT="$2/out" FIXTURE_READY_DELAY_MS=60000 GDK_BACKEND=x11 \
        WEBKIT_DISABLE_COMPOSITING_MODE=1 LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1 \
        "$2/ostravine" >"$2/out/app.log" 2>&1 &
    app=$!
    sleep "$3"
    import -window root "$4"
    kill "$app"; wait "$app" || true
  ' _ "$path_value" "$dir" "$wait" "$OUT/$name.png"
  rm -rf "$dir"
  echo "screenshots: $OUT/$name.png"
}

slow_server() { cp "$FIXTURES/page_server.cjs" "$1/resources/server.cjs"; }
no_node() { rm "$1/ostravine-node"; mkdir -p "$1/empty-bin"; : >"$1/no-path"; slow_server "$1"; }
no_files() { :; }
ends_at_once() { echo 'process.exit(1)' >"$1/resources/server.cjs"; }

shot starting-page 4 slow_server
shot needs-node-page 4 no_node
shot missing-files-page 4 no_files
shot could-not-start-page 6 ends_at_once
