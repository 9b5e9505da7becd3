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
#                 which the service runs, and sing-box.sha256, the engine's SHA-256 in hex
#   state/        the user's folder for "desired" and "restart"; "desired" is kept when valid
#   run/          root's folder for the status and the secret
# and the systemd unit skerrow-helper.service, enabled and (re)started.
#
# Nothing is taken from the bundle that an account other than root and the user could have chosen
# (see take below); such a bundle is refused before anything is installed or removed. The profile
# came from a remote server or another device: it is copied without following links, checked field
# by field by client-config.jq, and used only as JSON data, never as shell text. SKERROW_ROOT (tests
# only) puts the whole install under another root folder.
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

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
mkdir -- "$work/bundle"

# Copies a file of the bundle into root's work folder: root runs or installs what it holds, so it
# is taken only when nobody but root and the installing user can choose its bytes. The file and
# every folder above it (links resolved) must belong to root or the user and be writable by no one
# else. Writable by its group is sound where that group holds its owner alone, as OpenSSH's
# StrictModes judges it on Debian: where the login umask is 002 every folder a user makes is, and
# the group is the user's private one. A root-owned folder with the sticky bit, such as /tmp, may
# lie on the way, since no one else can move what is in it. The file is opened once, following no
# link and waiting on no pipe, checked again through the open file (a plain file, the one looked
# at, within its size) and copied from it, so that nothing swapped in after a look is ever read.
# The folders are entered one by one in the same way.
#
#   take <file> <copy> <largest size in bytes>
#
# Exit status: 0 copied; 2 there is no such file (the folders that would hold it are sound);
# 3 something on its way can be changed by another account; 4 not a plain file within its size.
take_program=$(
    cat <<'PERL'
use strict;
use warnings;
use Fcntl qw(O_RDONLY O_WRONLY O_CREAT O_EXCL O_NOFOLLOW O_NONBLOCK O_NOCTTY S_ISREG S_ISDIR S_ISVTX);

my ($uid, $folder, $name, $copy, $max) = @ARGV;

sub ours { my ($owner) = @_; return $owner == 0 || $owner == $uid; }

# Whether the accounts in a group are its owner alone: those whose primary group it is and the
# names it lists. A group of no account is not (such groups exist for set-group-ID programs), nor
# one that lists a name no account has yet.
sub owners_alone {
    my ($gid, $owner) = @_;
    my @group = getgrgid($gid) or return 0;
    my $anyone = 0;
    for my $name (split ' ', $group[3]) {
        my @account = getpwnam($name) or return 0;
        $account[2] == $owner or return 0;
        $anyone = 1;
    }
    my $alone = 1;
    setpwent();
    while (my @account = getpwent()) {
        next unless $account[3] == $gid;
        $anyone = 1;
        next if $account[2] == $owner;
        $alone = 0;
        last;
    }
    endpwent();
    return $alone && $anyone;
}

# Owned by root or the user and writable by no one else, but for a group that is the owner's
# alone and a root-owned folder with the sticky bit. The account database is read only for an
# entry its group can write.
sub sound {
    my ($st, $folder) = @_;
    my ($mode, $owner, $gid) = @$st[2, 4, 5];
    ours($owner) or return 0;
    return 1 unless $mode & 022;
    return 1 if $folder && $owner == 0 && ($mode & S_ISVTX);
    return 0 if $mode & 002;
    return owners_alone($gid, $owner);
}

# Down from / one folder at a time, each judged as the folder actually entered, so that no name
# is looked at and then used again.
chdir("/") or exit 3;
for my $part ("", grep { length } split m{/}, $folder) {
    if ($part ne "") {
        my @seen = lstat($part) or exit 3;
        S_ISDIR($seen[2]) or exit 3;
        chdir($part) or exit 3;
        my @here = stat(".") or exit 3;
        $here[0] == $seen[0] && $here[1] == $seen[1] or exit 3;
    }
    my @st = stat(".") or exit 3;
    sound(\@st, 1) or exit 3;
}

my @seen = lstat($name);
unless (@seen) {
    exit 2 if $!{ENOENT};
    exit 4;
}
S_ISREG($seen[2]) or exit 4;
sysopen(my $in, $name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY) or exit 4;
my @st = stat($in) or exit 4;
S_ISREG($st[2]) && $st[0] == $seen[0] && $st[1] == $seen[1] or exit 4;
sound(\@st, 0) or exit 3;
$st[7] <= $max or exit 4;

sysopen(my $out, $copy, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600) or exit 1;
my $total = 0;
while (1) {
    my $got = sysread($in, my $piece, 1 << 20);
    defined $got or exit 1;
    last if $got == 0;
    $total += $got;
    exit 4 if $total > $max;
    my $at = 0;
    while ($at < $got) {
        my $put = syswrite($out, $piece, $got - $at, $at);
        defined $put or exit 1;
        $at += $put;
    }
}
close($out) or exit 1;
exit 0;
PERL
)

take() {
    local file=$1 copy=$2 max=$3 folder
    # A folder that isn't there holds no file; one whose way can be changed is refused below.
    folder=$(realpath -e -- "$(dirname -- "$file")" 2>/dev/null) || return 2
    perl -e "$take_program" -- "$uid" "$folder" "$(basename -- "$file")" "$copy" "$max"
}

# taken <file> <copy> <largest size>: take, with a refusal ending the install. True when the file
# was copied, false when there is none.
taken() {
    local status=0
    take "$@" || status=$?
    case $status in
        0 | 2) return "$status" ;;
        3) fail "Skerrow's files can be changed by other users. Move Skerrow to a folder only you can change, then try again." ;;
        *) fail "The app's files are missing." ;;
    esac
}

for name in tunneld.sh client-config.jq "$unit"; do
    taken "$resources/$name" "$work/bundle/$name" 1048576 || fail "The app's files are missing."
done

# The bundle's engine: <bundle>/libexec/skerrow/sing-box beside the resources in
# <bundle>/share/skerrow (also from the build tree, which is laid out the same way), with the
# SHA-256 its install recorded. A bundle built without it installs a helper that says so.
engine=$(dirname -- "$(dirname -- "$resources")")/libexec/skerrow/sing-box
engine_digest=""
if taken "$engine" "$work/bundle/sing-box" 268435456; then
    engine_digest=$(sha256sum <"$work/bundle/sing-box") || fail "The app's files are missing."
    engine_digest=${engine_digest%% *}
    # An engine that isn't the one its bundle recorded would be offered as an update at every
    # launch, and may be damaged.
    if taken "$engine.sha256" "$work/bundle/sing-box.sha256" 1024 \
        && [[ $(head -n 1 -- "$work/bundle/sing-box.sha256") != "$engine_digest" ]]; then
        fail "The app's files are damaged. Install Skerrow again."
    fi
fi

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
    -f "$work/bundle/client-config.jq" "$work/profile" >/dev/null 2>"$work/errors"; then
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

# install(1) replaces each file (never writing through a link) and sets owner and mode. Everything
# from the bundle is installed from root's own copy.
install -o root -g root -m 0755 -- "$work/bundle/tunneld.sh" "$helper_dir/bin/tunneld.sh"
install -o root -g root -m 0644 -- "$work/bundle/client-config.jq" "$helper_dir/bin/client-config.jq"
# The service runs only this copy, in a folder no user can write. install(1) replaces the file
# rather than writing into the one a running tunnel executes. Its SHA-256 beside it lets the
# application tell at launch whether the bundle's engine differs without reading either.
if [[ -n $engine_digest ]]; then
    install -o root -g root -m 0755 -- "$work/bundle/sing-box" "$helper_dir/bin/sing-box"
    printf '%s\n' "$engine_digest" >"$work/sing-box.sha256"
    install -o root -g root -m 0644 -- "$work/sing-box.sha256" "$helper_dir/bin/sing-box.sha256"
else
    rm -f -- "$helper_dir/bin/sing-box" "$helper_dir/bin/sing-box.sha256"
fi
install -o root -g root -m 0600 -- "$work/profile" "$helper_dir/profile.json"
install -o root -g root -m 0644 -- "$work/server.json" "$helper_dir/server.json"
printf '%s\n' "$user" >"$work/owner"
install -o root -g root -m 0644 -- "$work/owner" "$helper_dir/owner"
install -o root -g root -m 0644 -- "$work/bundle/$unit" "$unit_dir/$unit"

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
