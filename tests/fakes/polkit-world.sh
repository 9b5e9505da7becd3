#!/usr/bin/env bash
# A system of its own for the test that runs the administrator path for real: a system bus and
# polkit, an unprivileged account, and a polkit rule that lets that account act as root without
# a password. Run as root as the first process of private mount and process namespaces:
#
#   unshare --mount --pid --fork --mount-proc --kill-child -- polkit-world.sh SCRATCH ACCOUNT OTHER
#
# SCRATCH is an empty folder; a memory file system is mounted on it here. /etc and /var/lib are
# overlaid with layers in it, so the account, the rule and whatever is installed there exist only
# in these namespaces and vanish with them; /run is a memory file system of its own (no systemd,
# no other bus), and systemctl is a stand-in that appends its arguments to SCRATCH/systemctl.log
# (the helper's service manager is the one part that is not real). OTHER is a second account
# that no rule lets act. Each account gets a home folder SCRATCH/<account>. It prints "ready"
# once polkit answers on the bus, and tears everything down when its standard input closes.
# When this process ends for any reason, the kernel ends every process of the namespace with it.
set -euo pipefail

scratch=$1
account=$2
other=$3

fail() {
    printf 'polkit-world: %s\n' "$*" >&2
    exit 1
}

mount -t tmpfs -o mode=0755 skerrow-world "$scratch" || fail "can't mount a memory file system"
for layer in etc var-lib; do
    mkdir -p "$scratch/$layer/upper" "$scratch/$layer/work"
done
mount -t overlay skerrow-etc -o "lowerdir=/etc,upperdir=$scratch/etc/upper,workdir=$scratch/etc/work" /etc \
    || fail "can't overlay /etc"
mount -t overlay skerrow-var-lib \
    -o "lowerdir=/var/lib,upperdir=$scratch/var-lib/upper,workdir=$scratch/var-lib/work" /var/lib \
    || fail "can't overlay /var/lib"
mount -t tmpfs -o mode=0755 skerrow-run /run || fail "can't mount /run"
mkdir -p /run/dbus

systemctl=$(command -v systemctl) || fail "there is no systemctl to stand in for"
cat >"$scratch/systemctl" <<STANDIN
#!/bin/sh
printf '%s\n' "\$*" >>"$scratch/systemctl.log"
STANDIN
chmod 0755 "$scratch/systemctl"
mount --bind "$scratch/systemctl" "$systemctl"

for name in "$account" "$other"; do
    useradd --no-create-home --shell /bin/bash "$name" || fail "can't add the account $name"
    install -d -o "$name" -g "$(id -gn "$name")" -m 0700 "$scratch/$name"
done
chmod 0755 "$scratch"

mkdir -p /etc/polkit-1/rules.d
cat >"/etc/polkit-1/rules.d/10-skerrow-test.rules" <<RULE
// The test account may run programs as root through pkexec without a password.
polkit.addRule(function (action, subject) {
    if (action.id == "org.freedesktop.policykit.exec" && subject.user == "$account") {
        return polkit.Result.YES;
    }
});
RULE

dbus-daemon --system --fork || fail "the system bus didn't start"
/usr/lib/polkit-1/polkitd --no-debug >"$scratch/polkitd.log" 2>&1 &
polkitd=$!
if ! gdbus wait --system --timeout 20 org.freedesktop.PolicyKit1; then
    cat "$scratch/polkitd.log" >&2
    fail "polkit didn't start"
fi
echo ready

# Until the test is done (or gone).
cat >/dev/null || true
kill "$polkitd" 2>/dev/null || true
kill "$(cat /run/dbus/pid)" 2>/dev/null || true
