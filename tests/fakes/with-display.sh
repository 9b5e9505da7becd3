#!/bin/sh
# Runs a test program on an X server and a session bus of its own: a fresh Xvfb on a free
# display and a private session bus on which nothing can be started on demand. Used as the
# CROSSCOMPILING_EMULATOR of the tray and whole-program tests, which need a real display
# (the offscreen platform has no tray) and must never reach the user's own desktop.
#
#   with-display.sh program [arguments...]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
xvfb=""
# shellcheck disable=SC2317 # run by the trap
cleanup() {
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT INT TERM

# Xvfb picks a free display itself and writes its number to the descriptor it is given.
mkfifo "$tmp/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
read -r number <"$tmp/display" || true
if [ -z "${number:-}" ]; then
    echo "with-display.sh: Xvfb did not start:" >&2
    cat "$tmp/xvfb.log" >&2
    exit 1
fi

export DISPLAY=":$number"
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$tmp/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY XDG_CURRENT_DESKTOP DESKTOP_SESSION || true

status=0
dbus-run-session --config-file="$here/bare-session-bus.conf" -- "$@" || status=$?
exit "$status"
