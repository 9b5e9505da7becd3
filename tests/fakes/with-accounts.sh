#!/usr/bin/env bash
# Runs a test program with an account database of its own: /etc is overlaid in a private mount
# namespace, so that the accounts and groups a test adds with useradd and groupadd are real to
# every program it starts (the account database is read through NSS as always) and vanish with
# the namespace even when the test dies. Used as the CROSSCOMPILING_EMULATOR of tests that need
# accounts of their own; as root only (elsewhere the program runs as it is and such tests skip).
#
#   with-accounts.sh program [arguments...]
#
# SKERROW_PRIVATE_ACCOUNTS=1 in the program's environment tells it that the database is its own.
set -euo pipefail

if [[ ${1:-} == --inside ]]; then
    scratch=$2
    shift 2
    mount -t tmpfs -o mode=0700 skerrow-accounts "$scratch"
    mkdir "$scratch/upper" "$scratch/work"
    mount -t overlay skerrow-accounts -o "lowerdir=/etc,upperdir=$scratch/upper,workdir=$scratch/work" /etc
    export SKERROW_PRIVATE_ACCOUNTS=1
    exec "$@"
fi

if [[ $(id -u) != 0 ]]; then
    exec "$@"
fi
scratch=$(mktemp -d)
status=0
unshare --mount --propagation private -- "$0" --inside "$scratch" "$@" || status=$?
rmdir -- "$scratch"
exit "$status"
