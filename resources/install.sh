#!/usr/bin/env bash
# Skerrow's server installer. Runs once as root on a fresh Ubuntu 24.04 (x64) cloud instance,
# started by the instance's boot script, which exports SERVER_NAME and appends all output to the
# install log. It sets up sing-box as a VPN server with two ways in on port 443:
#
#   VLESS with Reality   443/tcp, borrowing the TLS handshake of a well-known site
#   Hysteria2            443/udp, salamander-obfuscated, with a self-signed certificate
#
# and leaves for the application, which reads them over SSH:
#
#   /etc/tunnel/progress      one line, replaced atomically: "N/M label" while working, then
#                             "done" once the profile is complete and the server is serving, or
#                             "failed:<reason>" when it gives up
#   /etc/tunnel/profile.json  the server profile (addresses, keys, passwords, certificate)
#
# The output goes to a log that the user may copy into a support request, so no secret (key,
# password, UUID, short ID) is ever printed. The one download is checked against the digest
# pinned below before anything in it runs.
#
# For tests only: SKERROW_ROOT puts every file under another root folder; the outside steps
# (curl, systemctl, ufw, ss, ip) are found on PATH, where a test puts stand-ins.
set -uo pipefail
umask 077
# The boot environment may lack the administrator folders (ufw lives in /usr/sbin).
PATH=${PATH:-/usr/bin:/bin}:/usr/local/sbin:/usr/sbin:/sbin

# --- Pins ---

# The release to install and the SHA-256 of its sing-box-<version>-linux-amd64.tar.gz. The
# application fills both in from its build identity when it hands this script to a new server,
# and leaves them empty when its build names none; the preparing step then stops with "failed:".
singbox_version=@SINGBOX_VERSION@
singbox_sha256=@SINGBOX_SHA256@
singbox_url=https://github.com/SagerNet/sing-box/releases/download/v$singbox_version/sing-box-$singbox_version-linux-amd64.tar.gz

# The site whose TLS handshake Reality presents to anyone who is not a client.
reality_site=www.microsoft.com
# The name in the Hysteria2 certificate; clients pin the certificate itself.
hysteria_name=www.bing.com
port=443

# --- Places ---

root=${SKERROW_ROOT:-}
tunnel_dir=$root/etc/tunnel
progress_file=$tunnel_dir/progress
profile_file=$tunnel_dir/profile.json
singbox_dir=/etc/sing-box
singbox_bin=/usr/local/bin/sing-box
unit_name=sing-box.service
unit_file=$root/etc/systemd/system/$unit_name

steps=6
step=0
finished=""
work=""

log() { printf 'install: %s\n' "$*"; }

# Replaces the progress file in one rename, so that a reader never sees half a line.
write_progress() {
    local tmp
    mkdir -p -- "$tunnel_dir" || return 1
    tmp=$(mktemp "$tunnel_dir/.progress.XXXXXX") || return 1
    if ! printf '%s\n' "$1" >"$tmp" || ! mv -f -- "$tmp" "$progress_file"; then
        rm -f -- "$tmp"
        return 1
    fi
}

begin_step() {
    step=$((step + 1))
    log "step $step/$steps: $1"
    write_progress "$step/$steps $1" || log "couldn't write the progress file"
}

# Ends the install with a reason the user sees after "Setup failed: ".
fail() {
    log "failed: $1"
    finished=yes
    write_progress "failed:$1" || log "couldn't write the progress file"
    exit 1
}

on_exit() {
    [[ -n $work ]] && rm -rf -- "$work"
    if [[ -z $finished ]]; then
        log "stopped unexpectedly during step $step"
        write_progress "failed:the installer stopped unexpectedly" || true
    fi
}
trap on_exit EXIT

# A JSON string of $1: quotes, backslashes and line breaks escaped. Callers pass only text
# without other control characters.
json_string() {
    local s=$1
    s=${s//\\/\\\\}
    s=${s//\"/\\\"}
    s=${s//$'\n'/\\n}
    s=${s//$'\r'/\\r}
    s=${s//$'\t'/\\t}
    printf '"%s"' "$s"
}

# Writes standard input to $1 in one rename, owner-only.
write_file() {
    local dir tmp
    dir=$(dirname -- "$1")
    mkdir -p -- "$dir" || return 1
    tmp=$(mktemp "$dir/.write.XXXXXX") || return 1
    if ! cat >"$tmp" || ! chmod 0600 -- "$tmp" || ! mv -f -- "$tmp" "$1"; then
        rm -f -- "$tmp"
        return 1
    fi
}

# Standard input in unpadded base64url, the form Reality keys are written in.
base64url() {
    base64 -w0 | tr '+/' '-_' | tr -d '='
}

# --- 1. Preparing ---

begin_step "Preparing the server"
if [[ -z $root ]]; then
    [[ $(id -u) == 0 ]] || fail "the installer must run as root"
fi
[[ $(uname -m) == x86_64 ]] || fail "this server's processor isn't supported"
for tool in curl openssl sha256sum tar base64 systemctl ss ip; do
    command -v "$tool" >/dev/null 2>&1 || fail "the server lacks $tool"
done
[[ $singbox_version =~ ^[0-9]{1,4}\.[0-9]{1,4}\.[0-9]{1,4}(-[0-9A-Za-z.]{1,32})?$ && $singbox_sha256 =~ ^[0-9a-f]{64}$ ]] ||
    fail "this copy of the app doesn't name a checked sing-box release to install"
work=$(mktemp -d) || fail "couldn't make a working folder"
mkdir -p -- "$root$singbox_dir" "$root/usr/local/bin" "$(dirname -- "$unit_file")" ||
    fail "couldn't make the server's folders"
chmod 0700 -- "$tunnel_dir" "$root$singbox_dir" || fail "couldn't protect the server's folders"

# The address clients connect to: the source address of this server's default route. Asking
# for a route sends nothing.
address=""
read -ra route_words <<<"$(ip -4 -o route get 1.1.1.1 2>/dev/null)"
for ((i = 0; i + 1 < ${#route_words[@]}; i++)); do
    if [[ ${route_words[i]} == src ]]; then
        address=${route_words[i + 1]}
        break
    fi
done
[[ $address =~ ^[0-9]{1,3}(\.[0-9]{1,3}){3}$ ]] || fail "couldn't find the server's public address"
log "public address $address"

# The name shown for this server: plain text, as long as the profile allows.
name=$(printf '%s' "${SERVER_NAME:-}" | tr -d '\000-\037\177')
[[ -n $name ]] || name=$(hostname 2>/dev/null | tr -d '\000-\037\177')
[[ -n $name ]] || name="My server"
name=${name:0:200}

# --- 2. Downloading ---

begin_step "Downloading the VPN server"
archive=$work/sing-box.tar.gz
# The application gives up on a step that shows no new number for 600 s, so the download ends
# well inside that, retries included: curl starts no retry once 240 s have passed since the
# first attempt, and no attempt runs longer than 150 s, so at worst 240 + 5 + 150 = 395 s.
curl --fail --silent --show-error --location --proto '=https' --tlsv1.2 \
    --retry 4 --retry-delay 5 --retry-max-time 240 --retry-connrefused --connect-timeout 20 --max-time 150 \
    --output "$archive" -- "$singbox_url" || fail "couldn't download sing-box"
actual=$(sha256sum -- "$archive" | cut -d ' ' -f 1)
if [[ $actual != "$singbox_sha256" ]]; then
    log "sing-box $singbox_version archive has SHA-256 $actual, expected $singbox_sha256"
    fail "the sing-box download doesn't match its checksum"
fi
log "sing-box $singbox_version archive checked"

# --- 3. Installing ---

begin_step "Installing the VPN server"
inner=sing-box-$singbox_version-linux-amd64/sing-box
tar -xzf "$archive" -C "$work" --no-same-owner -- "$inner" || fail "couldn't unpack sing-box"
[[ -f $work/$inner && ! -L $work/$inner ]] || fail "couldn't unpack sing-box"
install -m 0755 -- "$work/$inner" "$root$singbox_bin" || fail "couldn't install sing-box"
version=$("$root$singbox_bin" version 2>/dev/null | head -n 1) || fail "sing-box doesn't run on this server"
log "installed ${version:-sing-box}"

# --- 4. Keys ---

begin_step "Making keys"
uuid=$(cat /proc/sys/kernel/random/uuid) || fail "couldn't make the keys"
short_id=$(openssl rand -hex 8) || fail "couldn't make the keys"
password=$(openssl rand -hex 16) || fail "couldn't make the keys"
obfs_password=$(openssl rand -hex 16) || fail "couldn't make the keys"
# Reality's key pair is X25519; both halves are the last 32 bytes of their DER forms.
private_der=$(openssl genpkey -algorithm X25519 -outform DER 2>/dev/null | base64 -w0) || fail "couldn't make the keys"
private_key=$(printf '%s' "$private_der" | base64 -d | tail -c 32 | base64url)
public_key=$(printf '%s' "$private_der" | base64 -d |
    openssl pkey -inform DER -pubout -outform DER 2>/dev/null | tail -c 32 | base64url)
[[ ${#private_key} == 43 && ${#public_key} == 43 ]] || fail "couldn't make the keys"
[[ $uuid =~ ^[0-9a-f-]{36}$ && ${#short_id} == 16 && ${#password} == 32 ]] || fail "couldn't make the keys"

cert_file=$singbox_dir/cert.pem
key_file=$singbox_dir/key.pem
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 3650 \
    -subj "/CN=$hysteria_name" -addext "subjectAltName=DNS:$hysteria_name" \
    -keyout "$root$key_file" -out "$root$cert_file" >/dev/null 2>&1 || fail "couldn't make the certificate"
chmod 0600 -- "$root$key_file" "$root$cert_file" || fail "couldn't make the certificate"
certificate=$(cat -- "$root$cert_file") || fail "couldn't make the certificate"
log "keys and certificate made"

# --- 5. Firewall ---

begin_step "Opening the firewall"
if command -v ufw >/dev/null 2>&1; then
    ufw allow "$port/tcp" >/dev/null || fail "couldn't open port $port/tcp in the firewall"
    ufw allow "$port/udp" >/dev/null || fail "couldn't open port $port/udp in the firewall"
    log "firewall open for $port/tcp and $port/udp"
else
    log "no ufw firewall on this server"
fi

# --- 6. Starting ---

begin_step "Starting the VPN server"
# From here on a profile of an earlier run no longer describes what the server serves.
rm -f -- "$profile_file" || fail "couldn't replace the server profile"
config=$root$singbox_dir/config.json
write_file "$config" <<EOF || fail "couldn't write the server's configuration"
{
  "log": {"level": "warn", "timestamp": true},
  "inbounds": [
    {
      "type": "vless",
      "tag": "reality-in",
      "listen": "::",
      "listen_port": $port,
      "users": [{"uuid": $(json_string "$uuid"), "flow": "xtls-rprx-vision"}],
      "tls": {
        "enabled": true,
        "server_name": $(json_string "$reality_site"),
        "reality": {
          "enabled": true,
          "handshake": {"server": $(json_string "$reality_site"), "server_port": 443},
          "private_key": $(json_string "$private_key"),
          "short_id": [$(json_string "$short_id")]
        }
      }
    },
    {
      "type": "hysteria2",
      "tag": "hysteria2-in",
      "listen": "::",
      "listen_port": $port,
      "obfs": {"type": "salamander", "password": $(json_string "$obfs_password")},
      "users": [{"password": $(json_string "$password")}],
      "tls": {
        "enabled": true,
        "alpn": ["h3"],
        "certificate_path": $(json_string "$cert_file"),
        "key_path": $(json_string "$key_file")
      }
    }
  ],
  "outbounds": [{"type": "direct", "tag": "direct"}]
}
EOF
# Its messages could quote the configuration, so they stay out of the log.
"$root$singbox_bin" check -c "$config" >/dev/null 2>&1 || fail "sing-box rejected its configuration"

write_file "$unit_file" <<EOF || fail "couldn't write the sing-box service"
[Unit]
Description=sing-box VPN server
After=network-online.target
Wants=network-online.target

[Service]
ExecStart=$singbox_bin run -c $singbox_dir/config.json
Restart=on-failure
RestartSec=5
LimitNOFILE=1048576

[Install]
WantedBy=multi-user.target
EOF
chmod 0644 -- "$unit_file" || fail "couldn't write the sing-box service"
systemctl daemon-reload || fail "couldn't start sing-box"
systemctl enable "$unit_name" || fail "couldn't start sing-box"
# A restart, not a start: on a server set up before, sing-box is already running with the old
# keys and would go on serving them beside the new profile.
systemctl restart "$unit_name" || fail "couldn't start sing-box"

# Serving means both ways in are open.
listening() {
    [[ -n $(ss -Hltn "sport = :$port" 2>/dev/null) && -n $(ss -Hlun "sport = :$port" 2>/dev/null) ]]
}
for ((try = 0; try < 30; try++)); do
    listening && break
    sleep 1
done
listening || fail "sing-box didn't start listening on port $port"
log "sing-box is listening on port $port"

write_file "$profile_file" <<EOF || fail "couldn't write the server profile"
{
  "version": 1,
  "name": $(json_string "$name"),
  "server": $(json_string "$address"),
  "port": $port,
  "reality": {
    "uuid": $(json_string "$uuid"),
    "server_name": $(json_string "$reality_site"),
    "public_key": $(json_string "$public_key"),
    "short_id": $(json_string "$short_id")
  },
  "hysteria2": {
    "password": $(json_string "$password"),
    "obfs_password": $(json_string "$obfs_password"),
    "server_name": $(json_string "$hysteria_name"),
    "certificate": $(json_string "$certificate")
  }
}
EOF

finished=yes
write_progress "done" || fail "couldn't write the progress file"
log "done"
