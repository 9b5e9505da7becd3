#!/usr/bin/env bash
# Skerrow's network helper. Runs as root (a systemd service keeps it running) and runs sing-box
# as the application asks through the helper folder:
#
#   state/desired   "off", "smart" or "global", written by the application (any other content
#                   counts as "off")
#   state/restart   written by the application to ask for one restart of the tunnel; taken away
#                   here once seen
#   run/status      one line kept current here: "stopped", "stopping", "starting <mode>",
#                   "running <mode> since <time>" or "error <mode> <message>"; "running" only
#                   while the control API's port is held by the sing-box started here
#   run/api-secret  the bearer secret of sing-box's control API, readable by root and the user
#                   who installed the helper
#   run/engine.log  the first lines sing-box printed in its latest run (all of them also go to
#                   the journal), read back when it fails to start
#   cache.db        sing-box's cache: the rule sets it downloaded, so that a restart needs none
#
# "running" is never shown while sing-box's control API port is free: a restart or a stop first
# writes another status, and only then stops sing-box. The application sends the API's secret
# only while the status says "running", and another local account could take a freed port.
#
# Where systemd-resolved manages the system's DNS, its own queries are sent over the physical
# link and would pass by the tunnel; while the tunnel runs, the tunnel's link is made the DNS
# route for every name, and that is undone when it stops.
#
# state/ belongs to that user, so nothing in it is trusted: links are not followed, only the
# three words are accepted, and nothing here is ever written into it.
#
# Settings for tests (the systemd unit sets none of them):
#   SKERROW_HELPER_DIR     the helper folder (default /var/lib/skerrow)
#   SKERROW_API_ADDRESS    the control API's address (default 127.0.0.1:9097)
#   SKERROW_POLL_SECONDS   pause between two looks at state/ (default 0.5)
#   SKERROW_RETRY_SECONDS  pause before a failed tunnel is tried again (default 10)
#   SKERROW_READY_SECONDS  how long sing-box may take to open its control API (default 60)
#   SKERROW_RESOLV_CONF    the resolver configuration that tells whether systemd-resolved
#                          manages DNS (default /etc/resolv.conf)
set -uo pipefail
umask 077

helper_dir=${SKERROW_HELPER_DIR:-/var/lib/skerrow}
api_address=${SKERROW_API_ADDRESS:-127.0.0.1:9097}
poll_seconds=${SKERROW_POLL_SECONDS:-0.5}
retry_seconds=${SKERROW_RETRY_SECONDS:-10}
# Before it opens its control API, sing-box fetches smart mode's rule sets through the tunnel
# when its cache has none yet.
ready_seconds=${SKERROW_READY_SECONDS:-60}
resolv_conf=${SKERROW_RESOLV_CONF:-/etc/resolv.conf}

here=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd) || exit 1
config_filter=$here/client-config.jq
# The sing-box this runs: the copy the install put beside this script, in the root-owned "bin",
# never one found on PATH, where another program could come first.
engine=$here/sing-box
# The oldest sing-box the tunnel works with. 1.13.0 understands the configuration client-config.jq
# makes, but up to 1.13.2 its "local" DNS server, which resolves the names sent past the tunnel,
# breaks under systemd-resolved: it hands back CNAME answers under the name asked for, which
# resolved rejects (so www.apple.com and many other direct names don't resolve), and where the
# physical link has no DNS servers of its own it falls back to /etc/resolv.conf, whose 127.0.0.53
# leads through resolved and the tunnel's link back into sing-box: a loop. From 1.13.3 on it asks
# resolved for the link's servers and queries them over the physical interface.
engine_minimum=1.13.3
state_dir=$helper_dir/state
run_dir=$helper_dir/run
profile=$helper_dir/profile.json
owner_file=$helper_dir/owner
status_file=$run_dir/status
secret_file=$run_dir/api-secret
config_file=$run_dir/config.json
engine_log=$run_dir/engine.log
cache_file=$helper_dir/cache.db
# client-config.jq's tun interface, and the other address of its /30: a query the system resolver
# sends there goes into the tunnel, where sing-box answers it.
tun_name=skerrow0
tun_dns=172.19.0.2

singbox_pid=""   # the running sing-box, if any
current=""       # the mode last started (or tried), empty while off
engine_checked="" # set once the engine's version passed
desired=off      # the word last read from state/desired
retry_at=0       # when a failed start is tried again (in $SECONDS)
last_status=""
engine_log_pid="" # the copier of sing-box's messages
dns_routed=false  # whether systemd-resolved was told to send every name into the tunnel

log() { printf 'tunneld: %s\n' "$*" >&2; }

# Replaces the status file in one rename, so that a reader never sees half a line.
write_status() {
    [[ $* == "$last_status" ]] && return 0
    local tmp
    tmp=$(mktemp "$run_dir/.status.XXXXXX") || return 1
    if ! printf '%s\n' "$*" >"$tmp" || ! chmod 0644 "$tmp" || ! mv -f -- "$tmp" "$status_file"; then
        rm -f -- "$tmp"
        return 1
    fi
    last_status=$*
}

# The word in state/desired, into $desired; only the three words count. The user can swap the
# file for a link or a pipe at any moment, so it is opened in one step that follows no link and
# never waits (a check before a plain open would leave a gap).
read_desired() {
    local file=$state_dir/desired text word=""
    desired=off
    text=$(dd if="$file" bs=32 count=1 iflag=nofollow,nonblock status=none 2>/dev/null)
    IFS=$' \t\r\n' read -r word _ <<<"$text"
    case $word in
        smart | global) desired=$word ;;
    esac
}

# True once per write of state/restart; the file (or whatever was put there) is taken away.
take_restart() {
    local file=$state_dir/restart
    if [[ -e $file || -L $file ]]; then
        rm -rf -- "$file"
        return 0
    fi
    return 1
}

# The user who installed the helper, when the name is sane and the user exists.
owner() {
    local name=""
    [[ -f $owner_file && ! -L $owner_file ]] || return 1
    name=$(head -n 1 -- "$owner_file")
    [[ $name =~ ^[A-Za-z_][A-Za-z0-9._-]{0,31}$ ]] || return 1
    id -u -- "$name" >/dev/null 2>&1 || return 1
    printf '%s' "$name"
}

# Whether the engine is one the configuration works with: at least $engine_minimum. Reports the
# failure in mode $1 when it is not.
check_engine() {
    local mode=$1 report line version have need i
    if [[ ! -f $engine || ! -x $engine ]]; then
        failed "$mode" "The helper has no sing-box. Install a copy of Skerrow that includes it."
        return 1
    fi
    # "sing-box version 1.13.19" on the first line.
    report=$(timeout 10 "$engine" version 2>/dev/null)
    line=${report%%$'\n'*}
    read -r _ _ version _ <<<"$line"
    if [[ ! $line =~ ^sing-box\ version\  || ! $version =~ ^([0-9]{1,4})\.([0-9]{1,4})\.([0-9]{1,4}) ]]; then
        failed "$mode" "The helper's sing-box doesn't report its version."
        return 1
    fi
    have=("${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" "${BASH_REMATCH[3]}")
    IFS=. read -ra need <<<"$engine_minimum"
    for i in 0 1 2; do
        ((10#${have[i]} > need[i])) && return 0
        if ((10#${have[i]} < need[i])); then
            failed "$mode" "The helper's sing-box is version ${version:0:40}; the tunnel needs $engine_minimum or newer."
            return 1
        fi
    done
}

# A fresh control API secret, readable by root and the owner only.
write_secret() {
    local secret tmp user
    secret=$(od -An -N24 -tx1 /dev/urandom | tr -d ' \n') || return 1
    tmp=$(mktemp "$run_dir/.api-secret.XXXXXX") || return 1
    if ! printf '%s\n' "$secret" >"$tmp" || ! chmod 0400 "$tmp"; then
        rm -f -- "$tmp"
        return 1
    fi
    if user=$(owner); then
        chown -- "$user" "$tmp" || { rm -f -- "$tmp"; return 1; }
    fi
    mv -f -- "$tmp" "$secret_file" || { rm -f -- "$tmp"; return 1; }
    printf '%s' "$secret"
}

# The control API's host and port in the form of /proc/net/tcp and tcp6: the IPv4 address as
# one 32-bit word in host order, the port in hexadecimal.
api_host_word() {
    local a b c d
    IFS=. read -r a b c d <<<"${api_address%:*}"
    printf '%02X%02X%02X%02X' "$d" "$c" "$b" "$a"
}

# The inodes of the sockets listening where connections to the control API would arrive: its own
# address, the IPv4 wildcard, and the IPv6 wildcard or the IPv4-mapped form of its address.
# Read in sing-box's network namespace.
api_listeners() {
    local pid=$1 word
    word=$(api_host_word)
    awk -v port="$(printf '%04X' "${api_address##*:}")" \
        -v here="$word" -v mapped="0000000000000000FFFF0000$word" \
        '$4 == "0A" {
            split($2, local, ":")
            if (local[2] == port && (local[1] == here || local[1] ~ /^0+$/ || local[1] == mapped)) print $10
        }' "/proc/$pid/net/tcp" "/proc/$pid/net/tcp6" 2>/dev/null
}

# Whether the control API is sing-box's own: something listens on its address and every such
# listener is a socket that the started sing-box holds. Prints "ready", "foreign" (a listener of
# another program) or "waiting".
api_owner() {
    local pid=$1 inodes inode held
    inodes=$(api_listeners "$pid")
    if [[ -z $inodes ]]; then
        printf 'waiting'
        return
    fi
    held=$(find "/proc/$pid/fd" -mindepth 1 -maxdepth 1 -type l -printf '%l\n' 2>/dev/null)
    for inode in $inodes; do
        if ! grep -qxF "socket:[$inode]" <<<"$held"; then
            printf 'foreign'
            return
        fi
    done
    printf 'ready'
}

# Another program holds the control API's address: a helper that counted it as its tunnel would
# send the secret to it.
port_taken() {
    failed "$1" "Another program is using port ${api_address##*:}, which the tunnel's control API needs."
}

# Whether another program listens on the control API's address (seen from the helper's own
# network namespace, which sing-box shares).
port_in_use() {
    [[ -n $(api_listeners "$$") ]]
}

# Whether systemd-resolved manages the system's DNS, decided the way sing-box's "local" DNS server
# decides whether to ask resolved: the comment lines that open the resolver configuration name
# systemd-resolved (as both files resolved writes do), and resolved answers. Like sing-box, the
# header ends at the first line that is blank or no comment, so a file that opens with a blank line
# is not resolved's. Were the two to disagree, a file that names 127.0.0.53 without being
# resolved's would have every name routed into the tunnel while sing-box sends its direct names to
# 127.0.0.53, which leads back into the tunnel.
resolved_manages_dns() {
    local line managed=false
    [[ -f $resolv_conf ]] || return 1
    # A last line without its newline is read too.
    while IFS= read -r line || [[ -n $line ]]; do
        line=${line#"${line%%[![:space:]]*}"}
        [[ $line == '#'* ]] || break
        if [[ $line == *systemd-resolved* ]]; then
            managed=true
            break
        fi
    done < <(head -c 16384 -- "$resolv_conf" 2>/dev/null)
    $managed || return 1
    timeout 10 resolvectl status >/dev/null 2>&1
}

# Makes the tunnel's link resolved's DNS route for every name ("~."), with the tunnel's DNS
# address as its server. A failure costs only the names' privacy, so the tunnel runs on.
route_dns() {
    resolved_manages_dns || return 0
    dns_routed=true
    if ! timeout 10 resolvectl dns "$tun_name" "$tun_dns" \
        || ! timeout 10 resolvectl domain "$tun_name" '~.' \
        || ! timeout 10 resolvectl default-route "$tun_name" yes; then
        log "systemd-resolved did not take the tunnel's DNS settings"
    fi
}

unroute_dns() {
    $dns_routed || return 0
    dns_routed=false
    timeout 10 resolvectl revert "$tun_name" >/dev/null 2>&1 || true
}

# Starts sing-box in the background. Its messages go on to the helper's standard error (the
# journal); the first lines of the run are also kept in run/engine.log.
start_engine() {
    local singbox=$1 out
    : >"$engine_log"
    exec {out}> >(exec awk -v out="$engine_log" \
        'NR <= 200 { print > out; fflush(out) } { print > "/dev/stderr"; fflush("/dev/stderr") }')
    engine_log_pid=$!
    "$singbox" run -c "$config_file" 2>&"$out" &
    singbox_pid=$!
    exec {out}>&-
}

# Waits for sing-box to end (it must have been stopped or died) and for its last words to be kept.
reap_engine() {
    wait "$singbox_pid" 2>/dev/null
    local code=$?
    singbox_pid=""
    if [[ -n $engine_log_pid ]]; then
        wait "$engine_log_pid" 2>/dev/null
        engine_log_pid=""
    fi
    return $code
}

# What went wrong at the start, in words, when sing-box said why.
engine_failure() {
    if grep -qE 'FATAL.*rule-set' -- "$engine_log" 2>/dev/null; then
        printf '%s' "The China site lists couldn't be downloaded through the server."
        return 0
    fi
    return 1
}

stop_tunnel() {
    [[ -n $singbox_pid ]] || return 0
    # The port is about to be freed: from here on the status must not say "running".
    if [[ $last_status == running* ]]; then
        write_status "stopping" || rm -f -- "$status_file"
    fi
    unroute_dns
    kill -TERM "$singbox_pid" 2>/dev/null
    local waited=0
    while kill -0 "$singbox_pid" 2>/dev/null && ((waited < 50)); do
        sleep 0.1
        waited=$((waited + 1))
    done
    kill -KILL "$singbox_pid" 2>/dev/null
    reap_engine
}

# Reports a failure and schedules the next try.
failed() {
    local mode=$1
    shift
    write_status "error $mode $*"
    retry_at=$((SECONDS + retry_seconds))
}

# Starts sing-box in a mode. A second argument "retry" keeps a shown error until the tunnel
# runs, so that a helper that keeps failing does not flicker between starting and error.
start_tunnel() {
    local mode=$1 singbox secret tmp waited message
    stop_tunnel
    current=$mode
    [[ ${2:-} == retry ]] || write_status "starting $mode"
    singbox=$engine
    if [[ -z $engine_checked ]]; then
        check_engine "$mode" || return 1
        engine_checked=yes
    fi
    if [[ ! -f $profile || -L $profile ]]; then
        failed "$mode" "No server profile is installed."
        return 1
    fi
    if ! secret=$(write_secret); then
        failed "$mode" "The helper couldn't write its files."
        return 1
    fi
    tmp=$(mktemp "$run_dir/.config.XXXXXX") || { failed "$mode" "The helper couldn't write its files."; return 1; }
    # The secret reaches jq through a pipe: an argument would be readable by every local user.
    if ! printf '%s' "$secret" \
        | jq -n --rawfile secret /dev/stdin --arg mode "$mode" --arg api "$api_address" \
            --arg cache "$cache_file" -f "$config_filter" "$profile" >"$tmp"; then
        rm -f -- "$tmp"
        failed "$mode" "The installed server profile isn't valid."
        return 1
    fi
    mv -f -- "$tmp" "$config_file"
    start_engine "$singbox"
    waited=0
    # Running means the control API listens and the socket is the started sing-box's own; until
    # then the application keeps "starting". A new wish of the user is acted on at once.
    while true; do
        case $(api_owner "$singbox_pid") in
            ready) break ;;
            foreign)
                stop_tunnel
                port_taken "$mode"
                return 1
                ;;
        esac
        if ! kill -0 "$singbox_pid" 2>/dev/null; then
            singbox_died "$mode"
            return 1
        fi
        read_desired
        if [[ $desired != "$mode" ]]; then
            stop_tunnel
            return 1
        fi
        if ((waited >= ready_seconds * 10)); then
            stop_tunnel
            if port_in_use; then
                port_taken "$mode"
            elif message=$(engine_failure); then
                failed "$mode" "$message"
            else
                failed "$mode" "sing-box did not start."
            fi
            return 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    route_dns
    write_status "running $mode since $(date -u +%Y-%m-%dT%H:%M:%SZ)"
}

singbox_died() {
    local mode=$1 code=0 message
    reap_engine
    code=$?
    # Its tun link is gone, and resolved's settings of it with the link.
    unroute_dns
    if port_in_use; then
        port_taken "$mode"
    elif message=$(engine_failure); then
        failed "$mode" "$message"
    else
        failed "$mode" "sing-box stopped unexpectedly (exit status $code)."
    fi
}

finish() {
    stop_tunnel
    write_status "stopped"
    exit 0
}

if [[ ! -d $helper_dir || -L $helper_dir ]]; then
    log "no helper folder at $helper_dir"
    exit 1
fi
if [[ -L $run_dir ]] || ! mkdir -p -- "$run_dir" || ! chmod 0755 "$run_dir"; then
    log "cannot use $run_dir"
    exit 1
fi
# One helper per folder.
exec 9>"$run_dir/.lock"
if ! flock -n 9; then
    log "another helper already runs for $helper_dir"
    exit 1
fi

trap finish TERM INT HUP
last_status=$(head -n 1 -- "$status_file" 2>/dev/null) || last_status=""

while true; do
    read_desired
    restart=false
    take_restart && restart=true
    if [[ $desired == off ]]; then
        stop_tunnel
        current=""
        write_status "stopped"
    elif $restart || [[ $desired != "$current" ]]; then
        start_tunnel "$desired"
    elif [[ -n $singbox_pid ]] && ! kill -0 "$singbox_pid" 2>/dev/null; then
        singbox_died "$desired"
    elif [[ -z $singbox_pid ]] && ((SECONDS >= retry_at)); then
        start_tunnel "$desired" retry
    fi
    # Sleeping in the background lets a stop signal end the helper at once.
    sleep "$poll_seconds" &
    wait $! 2>/dev/null
done
