#!/usr/bin/env bash
# Runs the real-keychain tests in a private D-Bus session with a throw-away, unlocked keyring (as
# `make run` does without one), under a HOME of their own that the tests then search for the key.
set -euo pipefail
tests=${1:?the zq_zorli_tests program}
if [[ "${ZQ_IN_KEYCHAIN_SESSION:-}" != 1 ]]; then
  exec env ZQ_IN_KEYCHAIN_SESSION=1 dbus-run-session -- "$0" "$@"
fi
home=$(mktemp -d)
trap 'kill "$keyring" 2>/dev/null || true; wait "$keyring" 2>/dev/null || true; rm -rf "$home"' EXIT
head -c 24 /dev/urandom | base64 | HOME="$home" XDG_DATA_HOME="$home/.local/share" \
  gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
keyring=$!
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' && break
  sleep 0.1
done
HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" ZQ_KEYCHAIN_SESSION=1 \
  "$tests" --gtest_filter='ZorliKeychain.*'
