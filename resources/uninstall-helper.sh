#!/usr/bin/env bash
# Removes Skerrow's network helper: stops and removes its service, then its whole folder.
# Runs as root; succeeds when nothing is installed. SKERROW_ROOT (tests only) puts the install
# under another root folder.
set -euo pipefail

root=${SKERROW_ROOT:-}
helper_dir=$root/var/lib/skerrow
unit_dir=$root/etc/systemd/system
unit=skerrow-helper.service

fail() {
    printf '%s\n' "$*" >&2
    exit 1
}

[[ $(id -u) == 0 ]] || fail "The network helper must be removed as root."

if [[ -e $unit_dir/$unit || -L $unit_dir/$unit ]]; then
    # Stopping the service stops tunneld.sh, which stops sing-box.
    systemctl disable --now "$unit" || true
    rm -f -- "$unit_dir/$unit"
    systemctl daemon-reload || true
fi

# rm does not follow links, so nothing the user put into state/ can point it elsewhere.
if [[ -L $helper_dir ]]; then
    rm -f -- "$helper_dir"
elif [[ -e $helper_dir ]]; then
    rm -rf --one-file-system -- "$helper_dir" || fail "The network helper's files couldn't be removed."
fi
