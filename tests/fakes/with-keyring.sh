#!/bin/sh
# Runs a test program against a real secret service of its own: a private D-Bus session bus with
# an unlocked GNOME keyring, in a throwaway home folder, so that no test reads or writes the
# user's own keyring. Used as the CROSSCOMPILING_EMULATOR of keyring tests.
#
#   with-keyring.sh program [arguments...]
#   with-keyring.sh --no-keyring program [arguments...]
#       a private session bus on which no secret service runs and none can be started
set -eu

here=$(cd "$(dirname "$0")" && pwd)
mode=keyring
if [ "${1:-}" = "--no-keyring" ]; then
    mode=none
    shift
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# The keyring library picks its backend by desktop; these would send it to KWallet.
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION KDE_SESSION_VERSION GNOME_KEYRING_CONTROL || true
# Without a display an unlock prompt fails at once instead of waiting for a click.
unset DISPLAY WAYLAND_DISPLAY || true

# Tells the test that it talks to this private bus and not to the user's own.
export SKERROW_PRIVATE_KEYRING="$mode"

status=0
if [ "$mode" = none ]; then
    dbus-run-session --config-file="$here/bare-session-bus.conf" -- "$@" || status=$?
    exit "$status"
fi

# The keyring's password only protects this throwaway keyring for the life of one test.
# shellcheck disable=SC2016 # expanded by the inner shell
dbus-run-session -- sh -c '
    printf "%s" disposable | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
    daemon=$!
    if ! gdbus wait --session --timeout 20 org.freedesktop.secrets; then
        echo "with-keyring: gnome-keyring-daemon did not start" >&2
        kill "$daemon" 2>/dev/null || true
        exit 1
    fi
    status=0
    "$@" || status=$?
    kill "$daemon" 2>/dev/null || true
    wait "$daemon" 2>/dev/null || true
    exit "$status"
' with-keyring "$@" || status=$?
exit "$status"
