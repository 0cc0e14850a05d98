#!/usr/bin/env bash
# Runs a command against a private, unlocked Secret Service: a new D-Bus session holding a
# gnome-keyring-daemon whose keyrings live in a temporary home that is removed afterwards.
set -euo pipefail
for tool in dbus-run-session gnome-keyring-daemon dbus-send; do
  command -v "$tool" >/dev/null || { echo "with_keyring: $tool is missing (packages dbus, gnome-keyring)" >&2; exit 1; }
done

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/.local/share" \
  XDG_CONFIG_HOME="$scratch/home/.config" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

inner='
  set -euo pipefail
  echo -n keyring-test-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  for _ in $(seq 100); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
        grep -q "boolean true"; then
      exec "$@"
    fi
    sleep 0.1
  done
  echo "with_keyring: the Secret Service did not come up" >&2
  exit 1
'
dbus-run-session -- bash -c "$inner" with_keyring "$@"
