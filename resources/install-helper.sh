#!/usr/bin/env bash
# Installs or updates Skerrow's network helper with a server profile. Runs as root.
#
#   install-helper.sh <resource folder> <profile file> <user name>
#
# Leaves in the helper folder (/var/lib/skerrow):
#   server.json   name, server and port of the installed server (read by the application)
#   profile.json  the validated profile, root's alone (read by tunneld.sh)
#   owner         the user allowed to read the control API secret
#   bin/          root-owned copies of tunneld.sh, client-config.jq and the bundle's sing-box,
#                 which the service runs
#   state/        the user's folder for "desired" and "restart"; "desired" is kept when valid
#   run/          root's folder for the status and the secret
# and the systemd unit skerrow-helper.service, enabled and (re)started.
#
# The profile came from a remote server or another device: it is copied without following
# links, checked field by field by client-config.jq, and used only as JSON data, never as shell
# text. SKERROW_ROOT (tests only) puts the whole install under another root folder.
set -euo pipefail
umask 022

root=${SKERROW_ROOT:-}
helper_dir=$root/var/lib/skerrow
unit_dir=$root/etc/systemd/system
unit=skerrow-helper.service
max_profile_bytes=262144

fail() {
    printf '%s\n' "$*" >&2
    exit 1
}

(($# == 3)) || fail "usage: install-helper.sh <resource folder> <profile file> <user name>"
resources=$1
profile_in=$2
user=$3

[[ $(id -u) == 0 ]] || fail "The network helper must be installed as root."
# Names from a directory service often hold dots or capitals; the name only ever travels as one
# argument, never as shell text.
[[ $user =~ ^[A-Za-z_][A-Za-z0-9._-]{0,31}$ ]] || fail "The user name isn't valid."
id -u -- "$user" >/dev/null 2>&1 || fail "There is no user named $user."
group=$(id -gn -- "$user")
uid=$(id -u -- "$user")
gid=$(id -g -- "$user")

# Runs a command with the user's rights and none of root's. Every file the user can name or
# change (the profile, whatever lies in state/) is opened this way, so that nothing put there
# can make root read, open or change a file the user could not.
as_user() {
    setpriv --reuid="$uid" --regid="$gid" --init-groups --reset-env -- "$@"
}

for name in tunneld.sh client-config.jq "$unit"; do
    [[ -f $resources/$name && ! -L $resources/$name ]] || fail "The app's files are missing."
done
# The bundle's engine: <bundle>/libexec/skerrow/sing-box beside the resources in
# <bundle>/share/skerrow. A bundle built without it installs a helper that says so.
engine=$(dirname -- "$(dirname -- "$resources")")/libexec/skerrow/sing-box
if [[ -e $engine || -L $engine ]]; then
    [[ -f $engine && ! -L $engine ]] || fail "The app's files are missing."
fi

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

# Only a plain file gets through (no link, no device, no pipe), read with the user's rights and
# no further than one byte past the size limit.
if [[ ! -f $profile_in || -L $profile_in ]] \
    || ! as_user timeout 10 head -c $((max_profile_bytes + 1)) -- "$profile_in" >"$work/profile" 2>/dev/null; then
    fail "The server profile couldn't be read."
fi
(($(stat -c %s -- "$work/profile") <= max_profile_bytes)) || fail "The server profile is too large."

# The same filter that makes the tunnel's configuration checks every field it uses, and that the
# file holds exactly one JSON document (with -n it reads the file itself).
if ! jq -n --arg mode smart --arg secret check --arg api 127.0.0.1:9097 --arg cache "$helper_dir/cache.db" \
    -f "$resources/client-config.jq" "$work/profile" >/dev/null 2>"$work/errors"; then
    message=$(sed -n 's/^jq: error ([^)]*): \(The server profile .*\)$/\1/p' "$work/errors" | head -n 1)
    [[ -n $message ]] || message="The server profile isn't valid."
    fail "$message"
fi
jq -n 'input | {name, server, port}' "$work/profile" >"$work/server.json"

# A folder of ours: never a link, owned and moded as given, also when it already exists.
own_dir() {
    local path=$1 mode=$2 owner=$3
    [[ -L $path ]] && fail "$path is a symbolic link."
    mkdir -p -- "$path"
    chown -- "$owner" "$path"
    chmod -- "$mode" "$path"
}

own_dir "$helper_dir" 0755 root:root
own_dir "$helper_dir/bin" 0755 root:root
own_dir "$helper_dir/run" 0755 root:root
own_dir "$helper_dir/state" 0755 "$user:$group"
own_dir "$unit_dir" 0755 root:root

# install(1) replaces each file (never writing through a link) and sets owner and mode.
install -o root -g root -m 0755 -- "$resources/tunneld.sh" "$helper_dir/bin/tunneld.sh"
install -o root -g root -m 0644 -- "$resources/client-config.jq" "$helper_dir/bin/client-config.jq"
# The service runs only this copy, in a folder no user can write. install(1) replaces the file
# rather than writing into the one a running tunnel executes.
if [[ -f $engine ]]; then
    install -o root -g root -m 0755 -- "$engine" "$helper_dir/bin/sing-box"
else
    rm -f -- "$helper_dir/bin/sing-box"
fi
install -o root -g root -m 0600 -- "$work/profile" "$helper_dir/profile.json"
install -o root -g root -m 0644 -- "$work/server.json" "$helper_dir/server.json"
printf '%s\n' "$user" >"$work/owner"
install -o root -g root -m 0644 -- "$work/owner" "$helper_dir/owner"
install -o root -g root -m 0644 -- "$resources/$unit" "$unit_dir/$unit"

# Keep the user's last wish when it is one of the three words; otherwise start switched off.
# state/ is the user's, so it is read and written as the user: never through a link, never
# waiting on a pipe.
desired=$helper_dir/state/desired
word=$(as_user dd if="$desired" bs=32 count=1 iflag=nofollow,nonblock status=none 2>/dev/null | tr -d '[:space:]') \
    || word=""
case $word in
    off | smart | global) ;;
    *)
        # shellcheck disable=SC2016 # the path is passed as an argument, not written into the code
        as_user /bin/bash -c 'umask 022 && rm -rf -- "$1" && printf "off\n" >"$1"' reset-desired "$desired" \
            || fail "The network helper's files couldn't be written."
        ;;
esac

systemctl daemon-reload
systemctl enable "$unit"
systemctl restart "$unit"
