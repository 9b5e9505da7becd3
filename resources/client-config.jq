# Makes the sing-box client configuration of Skerrow's network helper from a server profile.
#
#   jq -n --rawfile secret <file holding the control API secret> --arg mode smart|global \
#      --arg api 127.0.0.1:9097 --arg cache <absolute path of the cache file> \
#      -f client-config.jq profile.json
#
# The secret is read from a file (or a pipe), never passed as an argument: a command line is
# readable by every local user. With -n the filter reads the profile itself, so that a file
# holding no document, or more than one, is refused.
#
# The profile comes from a remote server or another device, so every field used here is checked
# first and enters the configuration only as a JSON value. A field that fails its check stops
# the run with a message naming it.
#
# Routes: both modes keep the local network outside the tunnel (private addresses, and the names
# that only the local resolver knows). Smart also sends Apple's services and China's sites
# direct, the latter by SagerNet's public rule sets; global sends everything else through the
# server but WeChat, which must come from a Chinese address. A name that goes direct is resolved
# by the local resolver, so that it gets the address nearest to the user.

def fail($what): error("The server profile has no valid \($what).");
def check(condition; $what): if condition then . else fail($what) end;

# Exactly one JSON document: with -n all of them are read here; without it jq hands over the
# first and the rest are read here.
def document:
    (if . == null then [inputs] else [.] + [inputs] end)
    | if length == 1 then .[0] else fail("format") end;

# One line of text: no control character anywhere, a final line feed included.
def text: type == "string" and (test("[[:cntrl:]]") | not);
# Text that is wholly of the pattern's form. jq's "$" also matches before a final line feed, so
# patterns are anchored at the true start and end of the text.
def whole_text($pattern): text and test("\\A(?:" + $pattern + ")\\z");
# A host name or an IPv4 or IPv6 address.
def host: whole_text("[A-Za-z0-9][A-Za-z0-9.:-]{0,252}");
def whole($low; $high): type == "number" and . == floor and . >= $low and . <= $high;
# A PEM certificate is the one text of several lines: line feeds (and carriage returns) between
# its lines, and no other control character.
def pem:
    type == "string"
    and test("\\A[ \\r\\n]*-----BEGIN CERTIFICATE-----[A-Za-z0-9+/= \\r\\n-]+-----END CERTIFICATE-----[ \\r\\n]*\\z");

def validated:
    check(type == "object"; "format")
    | check(.version == 1; "version")
    | check(.name | text and length <= 200; "name")
    | check(.server | host; "server address")
    | check(.port | whole(1; 65535); "port")
    | check(.reality | type == "object"; "Reality settings")
    | check(.reality.uuid | whole_text("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}"); "Reality UUID")
    | check(.reality.server_name | host; "Reality server name")
    | check(.reality.public_key | whole_text("[A-Za-z0-9_-]{43}"); "Reality public key")
    | check(.reality.short_id | whole_text("([0-9A-Fa-f]{2}){1,8}"); "Reality short ID")
    | check(.hysteria2 | type == "object"; "Hysteria2 settings")
    | check(.hysteria2.password | text and length >= 1 and length <= 256; "Hysteria2 password")
    | check(.hysteria2.obfs_password | . == null or (text and length <= 256); "Hysteria2 obfuscation password")
    | check(.hysteria2.server_name | host; "Hysteria2 server name")
    | check(
        (.hysteria2.certificate | pem)
        or (.hysteria2.certificate == null
            and (.hysteria2.certificate_public_key_sha256 | whole_text("[A-Za-z0-9+/]{43}=")));
        "Hysteria2 certificate");

def modes: ["smart", "global"];
# Names that only make sense on the local network.
def localSuffixes: ["local", "lan", "home.arpa", "localdomain"];
# Apple's services (smart mode). A suffix matches the name itself and every name below it.
def appleSuffixes:
    ["apple.com", "icloud.com", "icloud-content.com", "mzstatic.com", "apple-cloudkit.com", "cdn-apple.com",
     "aaplimg.com", "apple.news", "itunes.com", "me.com", "apple-dns.net", "apple.com.cn", "icloud.com.cn"];
# WeChat (global mode): its servers expect a Chinese address.
def wechatSuffixes:
    ["weixin.qq.com", "wx.qq.com", "wechat.com", "weixin.com", "servicewechat.com", "wechatpay.cn", "tenpay.com",
     "qpic.cn", "qlogo.cn", "wxcloudrun.com", "wxgateway.com", "wxlivecdn.com", "wxaurl.cn", "mmbizurl.cn"];
# The page the application has the group re-test its protocols against (the second of its
# connectivity pages, over TLS): a re-test the application asks for and the group's own tests
# must measure the same thing.
def testPage: "https://www.gstatic.com/generate_204";

# SagerNet's published rule sets, in binary form. They are fetched through the tunnel: the
# user's network may block the host, and it need not learn which lists the user loads.
def ruleSet($tag; $repository):
    {
        type: "remote",
        tag: $tag,
        format: "binary",
        url: "https://raw.githubusercontent.com/SagerNet/\($repository)/rule-set/\($tag).srs",
        download_detour: "proxy"
    };
# China's sites: the names listed as Chinese, and any address in China unless its name is listed
# as foreign.
def chinaNames: {rule_set: "geosite-geolocation-cn"};
def chinaAddresses:
    {
        type: "logical",
        mode: "and",
        rules: [{rule_set: "geoip-cn"}, {rule_set: "geosite-geolocation-!cn", invert: true}]
    };

# What goes direct: [{match}], the same for the route and for the names' resolver. In a DNS rule
# an address condition (geoip-cn) is checked against the local resolver's answer: a foreign
# answer falls through to the next rule.
def directIn($mode):
    [{ip_is_private: true}, {domain_suffix: localSuffixes}]
    + if $mode == "smart"
      then [{domain_suffix: appleSuffixes}, chinaNames, chinaAddresses]
      else [{domain_suffix: wechatSuffixes}]
      end;

if (modes | index($mode)) == null then error("Unknown routing mode.") else . end
| if ($secret | text and length >= 1) then . else error("The control API secret is missing.") end
| if ($cache | whole_text("/.*")) then . else error("The cache file's path must be absolute.") end
| document
| validated
| . as $p
| directIn($mode) as $direct
| {
    log: {level: "warn", timestamp: true},
    dns: {
        servers: [
            {type: "https", tag: "remote", server: "1.1.1.1", detour: "proxy"},
            {type: "local", tag: "local"}
        ],
        # An address condition alone has no name to match before the answer.
        rules: [$direct[] | select(has("ip_is_private") | not) | . + {server: "local"}],
        final: "remote",
        strategy: "prefer_ipv4",
        # A connection to an address this resolver handed out is routed by the name asked for,
        # also when its first bytes carry no name to sniff (WeChat's own protocol).
        reverse_mapping: true
    },
    inbounds: [
        {
            type: "tun",
            tag: "tun-in",
            interface_name: "skerrow0",
            # The application recognises its own tunnel by this address. tunneld.sh gives the
            # system resolver the other address of the /30 as the tunnel's DNS server.
            address: ["172.19.0.1/30", "fdfe:dcba:9876::1/126"],
            mtu: 9000,
            auto_route: true,
            strict_route: true
        }
    ],
    outbounds: [
        {
            type: "vless",
            tag: "reality",
            server: $p.server,
            server_port: $p.port,
            uuid: $p.reality.uuid,
            flow: "xtls-rprx-vision",
            tls: {
                enabled: true,
                server_name: $p.reality.server_name,
                utls: {enabled: true, fingerprint: "chrome"},
                reality: {enabled: true, public_key: $p.reality.public_key, short_id: $p.reality.short_id}
            }
        },
        ({
            type: "hysteria2",
            tag: "hysteria2",
            server: $p.server,
            server_port: $p.port,
            password: $p.hysteria2.password,
            tls: ({enabled: true, server_name: $p.hysteria2.server_name, alpn: ["h3"]}
                  + if $p.hysteria2.certificate != null
                    then {certificate: $p.hysteria2.certificate}
                    else {certificate_public_key_sha256: [$p.hysteria2.certificate_public_key_sha256]}
                    end)
        } + if ($p.hysteria2.obfs_password // "") != ""
            then {obfs: {type: "salamander", password: $p.hysteria2.obfs_password}}
            else {}
            end),
        # The group the application reads and re-tests: it uses the fastest member.
        {
            type: "urltest",
            tag: "proxy",
            outbounds: ["reality", "hysteria2"],
            url: testPage,
            interval: "3m",
            tolerance: 50
        },
        {type: "direct", tag: "direct"}
    ],
    route: ({
        rules: ([{action: "sniff"}, {protocol: "dns", action: "hijack-dns"}]
                + [$direct[] | . + {outbound: "direct"}]),
        final: "proxy",
        auto_detect_interface: true,
        default_domain_resolver: "local"
    } + if $mode == "smart"
        then {
            rule_set: [
                ruleSet("geosite-geolocation-cn"; "sing-geosite"),
                ruleSet("geosite-geolocation-!cn"; "sing-geosite"),
                ruleSet("geoip-cn"; "sing-geoip")
            ]
        }
        else {}
        end),
    experimental: {
        clash_api: {external_controller: $api, secret: $secret},
        # Keeps the downloaded rule sets, so that a restart needs no download.
        cache_file: {enabled: true, path: $cache}
    }
}
