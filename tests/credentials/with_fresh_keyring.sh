#!/usr/bin/env bash
# Runs a command against a private Secret Service that has no keyring yet, as on a new login: a
# gnome-keyring-daemon in a new D-Bus session and an empty temporary home, under the display the
# caller gives (xvfb-run). The first store into the default collection makes the daemon ask, in
# its own prompt window, for the new keyring's password; a helper answers that prompt as a user
# would (after a few seconds, typing a password twice) and notes each answered prompt in
# $FRESH_KEYRING_PROMPTS.
set -euo pipefail
for tool in dbus-run-session gnome-keyring-daemon dbus-send xdotool; do
  command -v "$tool" >/dev/null || { echo "with_fresh_keyring: $tool is missing" >&2; exit 1; }
done
[ -n "${DISPLAY:-}" ] || { echo "with_fresh_keyring: run under xvfb-run" >&2; exit 1; }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/.local/share" \
  XDG_CONFIG_HOME="$scratch/home/.config" XDG_RUNTIME_DIR="$scratch/run" NO_AT_BRIDGE=1 \
  FRESH_KEYRING_PROMPTS="$scratch/prompts"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
: >"$FRESH_KEYRING_PROMPTS"

inner='
  set -euo pipefail
  gnome-keyring-daemon --start --components=secrets >/dev/null
  for _ in $(seq 100); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
        grep -q "boolean true"; then
      break
    fi
    sleep 0.1
  done
  # Answers every prompt window that comes up while the command runs.
  (
    while :; do
      for w in $(xdotool search --onlyvisible --class gcr-prompter 2>/dev/null); do
        sleep 4  # a person reading the prompt and typing
        xdotool windowactivate --sync "$w" 2>/dev/null || true
        xdotool type --delay 10 fresh-keyring-password
        xdotool key Tab
        xdotool type --delay 10 fresh-keyring-password
        xdotool key Return
        echo "$w" >>"$FRESH_KEYRING_PROMPTS"
        while xdotool search --onlyvisible --class gcr-prompter 2>/dev/null | grep -qx "$w"; do sleep 0.2; done
      done
      sleep 0.2
    done
  ) &
  answerer=$!
  status=0
  "$@" || status=$?
  kill "$answerer" 2>/dev/null || true
  exit "$status"
'
dbus-run-session -- bash -c "$inner" with_fresh_keyring "$@"
