// The helper's configuration filter (client-config.jq) run with jq: the sing-box client
// configuration it makes of a profile, where its rules send each kind of destination in either
// mode, and the profiles it refuses.
#include "fakes/SampleProfile.h"
#include "fakes/SingBoxConfig.h"
#include "fakes/SingBoxRules.h"
#include "fakes/TunneldProcess.h"
#include "platform/BuildInfo.h"
#include "support/ProcessResult.h"
#include "support/TestFiles.h"
#include "tunnel/HealthCheck.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

// Cache path passed to the filter as its "cache" variable by default; only the cache-file test
// gives another path.
const QString liveCache = QStringLiteral("/var/lib/skerrow/cache.db");

// One run of the filter: code is the exit code (-1 until set), config the parsed stdout, and
// output the raw text that refusal messages are looked for in.
struct ConfigResult
{
    int code = -1;
    QJsonObject config;
    QString output;
};

// Runs jq with client-config.jq, feeding the profile bytes on standard input and passing mode,
// secret, control API address and cache path as string variables; the filter's answer is read back
// as JSON.
ConfigResult makeConfig(
    const QByteArray& profile, const QString& mode = QStringLiteral("smart"), const QString& cache = liveCache)
{
    const ProcessResult result = runProcess(QStringLiteral("jq"),
        { QStringLiteral("--arg"), QStringLiteral("mode"), mode, QStringLiteral("--arg"), QStringLiteral("secret"),
            QStringLiteral("s3cret"), QStringLiteral("--arg"), QStringLiteral("api"), QStringLiteral("127.0.0.1:9097"),
            QStringLiteral("--arg"), QStringLiteral("cache"), cache, QStringLiteral("-f"),
            TunneldProcess::resource(QStringLiteral("client-config.jq")) },
        QProcessEnvironment::systemEnvironment(), profile);
    // When jq refuses a profile its output is not a JSON object, so fromJson yields a null
    // document and config stays an empty object; callers must check code before reading config.
    return { result.code, QJsonDocument::fromJson(result.output.toUtf8()).object(), result.output };
}

// The sample profile's configuration in a mode, made once.
const QJsonObject& configFor(const QString& mode)
{
    // Shared by every test in this binary, so jq runs once per mode however many tests ask; a
    // failing run is reported once and its empty object is stored all the same.
    static QHash<QString, QJsonObject> made;
    if (!made.contains(mode)) {
        const ConfigResult result = makeConfig(SampleProfile::json(), mode);
        EXPECT_EQ(result.code, 0) << result.output.toStdString();
        made.insert(mode, result.config);
    }
    // Returns a reference into the static hash, not a copy.
    return made[mode];
}

// Smart mode from the sample profile: the first inbound is the tun device, the control API carries
// the given address and secret, and the route ends at the proxy group.
TEST(ClientConfig, CarriesTheProfileTheTunnelAndTheControlAPI)
{
    const ConfigResult smart = makeConfig(SampleProfile::json());
    ASSERT_EQ(smart.code, 0) << smart.output.toStdString();
    const QJsonObject tun = smart.config.value(QStringLiteral("inbounds")).toArray().first().toObject();
    EXPECT_EQ(tun.value(QStringLiteral("type")).toString(), QStringLiteral("tun"));
    // tunneld.sh gives systemd-resolved this name and 172.19.0.2, the other address of the /30.
    EXPECT_EQ(tun.value(QStringLiteral("interface_name")).toString(), QStringLiteral("skerrow0"));
    EXPECT_EQ(tun.value(QStringLiteral("address")).toArray().first().toString(), QStringLiteral("172.19.0.1/30"));
    const QJsonObject api
        = smart.config.value(QStringLiteral("experimental")).toObject().value(QStringLiteral("clash_api")).toObject();
    EXPECT_EQ(api.value(QStringLiteral("external_controller")).toString(), QStringLiteral("127.0.0.1:9097"));
    EXPECT_EQ(api.value(QStringLiteral("secret")).toString(), QStringLiteral("s3cret"));

    // The Reality outbound must carry the expected server and port 443.
    const QJsonObject reality = SingBoxConfig::outbound(smart.config, QStringLiteral("reality"));
    EXPECT_EQ(reality.value(QStringLiteral("server")).toString(), QStringLiteral("203.0.113.7"));
    EXPECT_EQ(reality.value(QStringLiteral("server_port")).toInt(), 443);
    const QJsonObject hysteria = SingBoxConfig::outbound(smart.config, QStringLiteral("hysteria2"));
    // The Hysteria2 certificate is compared with the profile's own value, so the filter has to
    // copy the PEM through unchanged into tls.certificate.
    const QJsonObject profileHysteria = SampleProfile::object().value(QStringLiteral("hysteria2")).toObject();
    EXPECT_EQ(hysteria.value(QStringLiteral("tls")).toObject().value(QStringLiteral("certificate")),
        profileHysteria.value(QStringLiteral("certificate")));
    EXPECT_EQ(hysteria.value(QStringLiteral("obfs")).toObject().value(QStringLiteral("password")).toString(),
        QStringLiteral("placeholder-obfs"));
    // The "proxy" group is a urltest over both outbounds in this order, and route.final names it,
    // so any connection no rule claims goes through the group.
    const QJsonObject group = SingBoxConfig::outbound(smart.config, QStringLiteral("proxy"));
    EXPECT_EQ(group.value(QStringLiteral("type")).toString(), QStringLiteral("urltest"));
    EXPECT_EQ(group.value(QStringLiteral("outbounds")).toArray(),
        (QJsonArray { QStringLiteral("reality"), QStringLiteral("hysteria2") }));
    EXPECT_EQ(smart.config.value(QStringLiteral("route")).toObject().value(QStringLiteral("final")).toString(),
        QStringLiteral("proxy"));
}

// The test page comes from the build description in the source tree, the same one the application
// reads, so group and application cannot drift apart.
TEST(ClientConfig, TheGroupTestsAgainstThePageTheApplicationRetestsWith)
{
    // The control API's re-test of the group uses the group's own page, whatever the request says.
    const BuildInfo build = BuildInfo::fromJson(
        TestFiles::read(TunneldProcess::sourceFile(QStringLiteral("src/platform/buildinfo.json"))));
    const QUrl testPage = HealthCheck::Addresses::of(build).testPage;
    // Without this guard an empty page and a missing url field would both give an empty string and
    // the loop below would pass.
    ASSERT_TRUE(testPage.isValid() && !testPage.isEmpty());
    for (const QString& mode : { QStringLiteral("smart"), QStringLiteral("global") }) {
        const QJsonObject group = SingBoxConfig::outbound(configFor(mode), QStringLiteral("proxy"));
        EXPECT_EQ(group.value(QStringLiteral("url")).toString(), testPage.toString()) << mode.toStdString();
    }
}

// Smart declares the three China lists as remote binary rule sets fetched through the proxy group;
// global declares none at all.
TEST(ClientConfig, SmartLoadsTheChinaListsThroughTheTunnelAndGlobalNone)
{
    const QJsonObject sets = SingBoxConfig::ruleSets(configFor(QStringLiteral("smart")));
    const QString geosite = QStringLiteral("https://raw.githubusercontent.com/SagerNet/sing-geosite/rule-set/");
    const QMap<QString, QString> expected {
        { QStringLiteral("geosite-geolocation-cn"), geosite + QStringLiteral("geosite-geolocation-cn.srs") },
        { QStringLiteral("geosite-geolocation-!cn"), geosite + QStringLiteral("geosite-geolocation-!cn.srs") },
        { QStringLiteral("geoip-cn"),
            QStringLiteral("https://raw.githubusercontent.com/SagerNet/sing-geoip/rule-set/geoip-cn.srs") },
    };
    // QMap and QJsonObject both list keys in sorted order, so this checks for exactly these three
    // names with none extra or missing.
    EXPECT_EQ(sets.keys(), QStringList(expected.keys()));
    for (auto set = expected.begin(); set != expected.end(); ++set) {
        const QJsonObject declared = sets.value(set.key()).toObject();
        EXPECT_EQ(declared.value(QStringLiteral("type")).toString(), QStringLiteral("remote"));
        EXPECT_EQ(declared.value(QStringLiteral("format")).toString(), QStringLiteral("binary"));
        EXPECT_EQ(declared.value(QStringLiteral("url")).toString(), set.value());
        // Each download must go through "proxy", and that tag must name an outbound that exists in
        // the same configuration.
        const QString detour = declared.value(QStringLiteral("download_detour")).toString();
        EXPECT_EQ(detour, QStringLiteral("proxy")) << set.key().toStdString();
        EXPECT_FALSE(SingBoxConfig::outbound(configFor(QStringLiteral("smart")), detour).isEmpty());
    }
    EXPECT_TRUE(SingBoxConfig::ruleSets(configFor(QStringLiteral("global"))).isEmpty());
}

// The cache path given on the command line lands verbatim in experimental.cache_file, and paths
// the filter cannot accept are refused.
TEST(ClientConfig, TheCacheFileLiesWhereTheHelperSaysAndMustBeAbsolute)
{
    const ConfigResult result
        = makeConfig(SampleProfile::json(), QStringLiteral("global"), QStringLiteral("/tmp/x/c.db"));
    ASSERT_EQ(result.code, 0) << result.output.toStdString();
    const QJsonObject cache
        = result.config.value(QStringLiteral("experimental")).toObject().value(QStringLiteral("cache_file")).toObject();
    EXPECT_TRUE(cache.value(QStringLiteral("enabled")).toBool());
    EXPECT_EQ(cache.value(QStringLiteral("path")).toString(), QStringLiteral("/tmp/x/c.db"));

    // Three refusals: a relative name, an empty string and an absolute path holding a line feed
    // all end with a non-zero exit and "must be absolute".
    for (const QString& bad : { QStringLiteral("cache.db"), QString(), QStringLiteral("/tmp/a\nb") }) {
        const ConfigResult refused = makeConfig(SampleProfile::json(), QStringLiteral("smart"), bad);
        EXPECT_NE(refused.code, 0) << bad.toStdString();
        EXPECT_TRUE(refused.output.contains(QLatin1String("must be absolute"))) << refused.output.toStdString();
    }
}

// --- Where the rules send each kind of destination ---

// Stand-ins for the published lists: what each holds for the samples below.
QHash<QString, SingBoxRules::RuleSet> standInLists()
{
    return {
        { QStringLiteral("geosite-geolocation-cn"),
            { { QStringLiteral("baidu.com"), QStringLiteral("qq.com"), QStringLiteral("qpic.cn") }, {} } },
        { QStringLiteral("geosite-geolocation-!cn"), { { QStringLiteral("google.com") }, {} } },
        { QStringLiteral("geoip-cn"),
            { {},
                { QHostAddress::parseSubnet(QStringLiteral("110.242.0.0/16")),
                    QHostAddress::parseSubnet(QStringLiteral("36.152.0.0/16")) } } },
    };
}

// Which rule decided, in words: the list or condition it matches by.
QString decidedBy(const QJsonObject& config, const SingBoxRules::Verdict& verdict)
{
    // A negative index means no rule matched and route.final chose the outbound.
    if (verdict.rule < 0) {
        return QStringLiteral("final");
    }
    const QJsonObject rule = config.value(QStringLiteral("route"))
                                 .toObject()
                                 .value(QStringLiteral("rules"))
                                 .toArray()
                                 .at(verdict.rule)
                                 .toObject();
    // Checks run in this order and the first that holds names the rule, so a rule matching the dns
    // protocol is called "dns" whatever else it contains.
    if (rule.value(QStringLiteral("protocol")).toString() == QLatin1String("dns")) {
        return QStringLiteral("dns");
    }
    if (rule.value(QStringLiteral("ip_is_private")).toBool()) {
        return QStringLiteral("private");
    }
    if (rule.value(QStringLiteral("type")).toString() == QLatin1String("logical")) {
        return QStringLiteral("china address");
    }
    if (rule.contains(QStringLiteral("rule_set"))) {
        return rule.value(QStringLiteral("rule_set")).toString();
    }
    // A suffix rule is named by one telltale suffix it holds: "lan" for local names, "apple.com"
    // for Apple, "weixin.qq.com" for WeChat.
    const QJsonArray suffixes = rule.value(QStringLiteral("domain_suffix")).toArray();
    if (suffixes.contains(QStringLiteral("lan"))) {
        return QStringLiteral("local names");
    }
    if (suffixes.contains(QStringLiteral("apple.com"))) {
        return QStringLiteral("apple");
    }
    if (suffixes.contains(QStringLiteral("weixin.qq.com"))) {
        return QStringLiteral("wechat");
    }
    return QStringLiteral("another rule");
}

// Expected outcome for one mode: the outbound tag and the word decidedBy gives for the deciding
// rule.
struct Where
{
    const char* outbound;
    const char* by;
};

// One destination row, with its expected outcome in each mode; name also becomes the test's name.
struct Destination
{
    const char* name;
    // The name sniffed or mapped back from the DNS answer ("" when none), the address, and the
    // protocol the sniffer finds ("" when none).
    const char* domain;
    const char* address;
    const char* protocol;
    Where smart;
    Where global;
};

// Lets gtest print a failing row by its name instead of its raw bytes.
void PrintTo(const Destination& d, std::ostream* os)
{
    *os << d.name;
}

class RoutedTo : public ::testing::TestWithParam<Destination>
{
};

TEST_P(RoutedTo, WhatThePanelSaysForEachMode)
{
    const Destination& d = GetParam();
    for (const auto& [mode, where] :
        { std::pair { QStringLiteral("smart"), d.smart }, std::pair { QStringLiteral("global"), d.global } }) {
        const QJsonObject& config = configFor(mode);
        const SingBoxRules rules(config, standInLists());
        const SingBoxRules::Verdict verdict = rules.route(
            { QString::fromUtf8(d.domain), QHostAddress(QString::fromUtf8(d.address)), QString::fromUtf8(d.protocol) });
        EXPECT_EQ(verdict.outbound, QLatin1String(where.outbound)) << mode.toStdString();
        EXPECT_EQ(decidedBy(config, verdict), QLatin1String(where.by)) << mode.toStdString();
        EXPECT_TRUE(rules.problems().isEmpty()) << rules.problems().join(QStringLiteral("; ")).toStdString();
    }
}

// Sent to the proxy group with no rule matching at all.
const Where proxied { "proxy", "final" };

INSTANTIATE_TEST_SUITE_P(Destinations, RoutedTo,
    ::testing::Values(Destination { "apple", "www.apple.com", "17.253.144.10", "tls", { "direct", "apple" }, proxied },
        Destination { "appleInChina", "gs.icloud.com.cn", "17.253.84.1", "tls", { "direct", "apple" }, proxied },
        Destination { "appleLookalike", "notapple.com", "93.184.216.34", "tls", proxied, proxied },
        Destination {
            "chinaSite", "www.baidu.com", "110.242.68.66", "tls", { "direct", "geosite-geolocation-cn" }, proxied },
        Destination { "chinaAddressWithoutName", "", "36.152.44.96", "", { "direct", "china address" }, proxied },
        Destination { "foreignNameAtChinaAddress", "www.google.com", "36.152.44.97", "tls", proxied, proxied },
        Destination { "wechat", "weixin.qq.com", "203.205.239.100", "tls", { "direct", "geosite-geolocation-cn" },
            { "direct", "wechat" } },
        Destination { "wechatPictures", "mmbiz.qpic.cn", "203.205.239.101", "http",
            { "direct", "geosite-geolocation-cn" }, { "direct", "wechat" } },
        Destination {
            "qqButNotWechat", "im.qq.com", "203.205.239.102", "tls", { "direct", "geosite-geolocation-cn" }, proxied },
        Destination { "lanName", "nas.lan", "192.168.1.20", "http", { "direct", "private" }, { "direct", "private" } },
        Destination { "lanNameAtAnOtherAddress", "nas.home.arpa", "100.100.1.2", "tls", { "direct", "local names" },
            { "direct", "local names" } },
        Destination {
            "privateAddressOffTheSubnet", "", "10.1.2.3", "", { "direct", "private" }, { "direct", "private" } },
        Destination { "dnsToTheRouter", "", "192.168.1.1", "dns", { "hijack-dns", "dns" }, { "hijack-dns", "dns" } },
        Destination { "dnsToAPublicResolver", "", "8.8.8.8", "dns", { "hijack-dns", "dns" }, { "hijack-dns", "dns" } },
        Destination { "anythingElse", "www.example.com", "93.184.216.34", "tls", proxied, proxied }),
    [](const auto& info) { return std::string(info.param.name); });

// One name with what the local resolver answers for it and the DNS server tag expected in each
// mode.
struct Name
{
    const char* name;
    const char* domain;
    // What the local resolver answers for it.
    const char* localAnswer;
    const char* smart;
    const char* global;
};

void PrintTo(const Name& n, std::ostream* os)
{
    *os << n.name;
}

class ResolvedBy : public ::testing::TestWithParam<Name>
{
};

// Asks the rules which DNS server resolves the name in each mode, with the local server answering
// localAnswer and any other server answering 198.51.100.9.
TEST_P(ResolvedBy, TheLocalServerForWhatGoesDirect)
{
    const Name& n = GetParam();
    for (const auto& [mode, server] :
        { std::pair { QStringLiteral("smart"), n.smart }, std::pair { QStringLiteral("global"), n.global } }) {
        const SingBoxRules rules(configFor(mode), standInLists());
        // The remote server answers from the server's side of the world.
        const auto answer = [&](const QString& tag) {
            return QHostAddress(
                tag == QLatin1String("local") ? QString::fromUtf8(n.localAnswer) : QStringLiteral("198.51.100.9"));
        };
        EXPECT_EQ(rules.dnsServer(QString::fromUtf8(n.domain), answer), QLatin1String(server)) << mode.toStdString();
        EXPECT_TRUE(rules.problems().isEmpty()) << rules.problems().join(QStringLiteral("; ")).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Names, ResolvedBy,
    ::testing::Values(Name { "lanName", "nas.lan", "192.168.1.20", "local", "local" },
        Name { "mdnsName", "printer.local", "192.168.1.30", "local", "local" },
        Name { "apple", "www.apple.com", "17.253.144.10", "local", "remote" },
        Name { "chinaSite", "www.baidu.com", "110.242.68.66", "local", "remote" },
        // Not listed either way: the local answer is kept when it lies in China.
        Name { "unlistedNameInChina", "shop.example.cn", "36.152.44.96", "local", "remote" },
        Name { "unlistedNameAbroad", "www.example.com", "93.184.216.34", "remote", "remote" },
        // Listed as foreign: never asked of the local resolver, whatever it would answer.
        Name { "foreignName", "www.google.com", "36.152.44.97", "remote", "remote" },
        Name { "wechat", "weixin.qq.com", "203.205.239.100", "local", "local" },
        Name { "wechatPictures", "mmbiz.qpic.cn", "203.205.239.101", "local", "local" }),
    [](const auto& info) { return std::string(info.param.name); });

// Both modes keep reverse mapping on, resolve route-time names locally, end DNS at the remote
// server and put sniffing first in the rules.
TEST(ClientConfig, ANameThatGoesDirectIsMappedBackFromItsAddress)
{
    // WeChat's own protocol carries no name to sniff; the route still knows it from the answer.
    for (const QString& mode : { QStringLiteral("smart"), QStringLiteral("global") }) {
        const QJsonObject dns = configFor(mode).value(QStringLiteral("dns")).toObject();
        EXPECT_TRUE(dns.value(QStringLiteral("reverse_mapping")).toBool()) << mode.toStdString();
        EXPECT_EQ(dns.value(QStringLiteral("final")).toString(), QStringLiteral("remote"));
        const QJsonObject route = configFor(mode).value(QStringLiteral("route")).toObject();
        EXPECT_EQ(route.value(QStringLiteral("default_domain_resolver")).toString(), QStringLiteral("local"));
        // The sniffer runs before any rule that needs what it finds.
        EXPECT_EQ(route.value(QStringLiteral("rules")).toArray().first().toObject().value(QStringLiteral("action")),
            QStringLiteral("sniff"));
    }
}

// With a pinned key the PEM is dropped; the pin, 32 bytes of 0x07, appears as base64 in
// certificate_public_key_sha256.
TEST(ClientConfig, PinnedCertificateReplacesThePEM)
{
    const ConfigResult result = makeConfig(SampleProfile::json(SampleProfile::pinned()));
    ASSERT_EQ(result.code, 0) << result.output.toStdString();
    const QJsonObject tls
        = SingBoxConfig::outbound(result.config, QStringLiteral("hysteria2")).value(QStringLiteral("tls")).toObject();
    EXPECT_FALSE(tls.contains(QStringLiteral("certificate")));
    EXPECT_EQ(tls.value(QStringLiteral("certificate_public_key_sha256")).toArray().first().toString(),
        QString::fromLatin1(QByteArray(32, '\x07').toBase64()));
}

// A broken profile: change edits a copy of the sample profile and message must appear in jq's
// output.
struct BadProfile
{
    const char* name;
    std::function<void(QJsonObject&)> change;
    const char* message;
};

void PrintTo(const BadProfile& c, std::ostream* os)
{
    *os << c.name;
}

// QJsonObject::value returns a copy, so the inner object is edited and written back; an undefined
// value removes the key instead.
void setIn(QJsonObject& profile, const QString& object, const QString& key, const QJsonValue& value)
{
    QJsonObject inner = profile.value(object).toObject();
    if (value.isUndefined()) {
        inner.remove(key);
    } else {
        inner.insert(key, value);
    }
    profile.insert(object, inner);
}

class ClientConfigRefuses : public ::testing::TestWithParam<BadProfile>
{
};

// Starts from the valid sample, applies one change and expects the filter to refuse with that
// row's message.
TEST_P(ClientConfigRefuses, AFieldThatFailsItsCheck)
{
    QJsonObject profile = SampleProfile::object();
    GetParam().change(profile);
    const ConfigResult result = makeConfig(SampleProfile::json(profile));
    EXPECT_NE(result.code, 0);
    EXPECT_TRUE(result.output.contains(QLatin1String(GetParam().message))) << result.output.toStdString();
}

const QString h2 = QStringLiteral("hysteria2");
const QString reality = QStringLiteral("reality");

// Each row breaks one field: port 70000 is above 65535, port "443" is text not a number, version
// "1" is text, and the short ID "abc" has an odd count of characters.
INSTANTIATE_TEST_SUITE_P(Fields, ClientConfigRefuses,
    ::testing::Values(
        BadProfile { "versionText", [](QJsonObject& p) { p.insert(QStringLiteral("version"), QStringLiteral("1")); },
            "no valid version" },
        BadProfile { "version2", [](QJsonObject& p) { p.insert(QStringLiteral("version"), 2); }, "no valid version" },
        BadProfile { "nameWithControl",
            [](QJsonObject& p) { p.insert(QStringLiteral("name"), QStringLiteral("a\nb")); }, "no valid name" },
        BadProfile { "serverWithShell",
            [](QJsonObject& p) { p.insert(QStringLiteral("server"), QStringLiteral("$(reboot)")); },
            "no valid server address" },
        BadProfile { "serverWithSpace",
            [](QJsonObject& p) { p.insert(QStringLiteral("server"), QStringLiteral("a b")); },
            "no valid server address" },
        BadProfile { "portZero", [](QJsonObject& p) { p.insert(QStringLiteral("port"), 0); }, "no valid port" },
        BadProfile { "portTooLarge", [](QJsonObject& p) { p.insert(QStringLiteral("port"), 70000); }, "no valid port" },
        BadProfile { "portText", [](QJsonObject& p) { p.insert(QStringLiteral("port"), QStringLiteral("443")); },
            "no valid port" },
        BadProfile {
            "noReality", [](QJsonObject& p) { p.remove(QStringLiteral("reality")); }, "no valid Reality settings" },
        BadProfile { "badUUID", [](QJsonObject& p) { setIn(p, reality, QStringLiteral("uuid"), QStringLiteral("x")); },
            "no valid Reality UUID" },
        BadProfile { "shortPublicKey",
            [](QJsonObject& p) { setIn(p, reality, QStringLiteral("public_key"), QString(42, QLatin1Char('a'))); },
            "no valid Reality public key" },
        BadProfile { "oddShortID",
            [](QJsonObject& p) { setIn(p, reality, QStringLiteral("short_id"), QStringLiteral("abc")); },
            "no valid Reality short ID" },
        BadProfile { "noHysteria2", [](QJsonObject& p) { p.remove(QStringLiteral("hysteria2")); },
            "no valid Hysteria2 settings" },
        BadProfile { "passwordWithLineFeed",
            [](QJsonObject& p) { setIn(p, h2, QStringLiteral("password"), QStringLiteral("a\nb")); },
            "no valid Hysteria2 password" },
        BadProfile { "certificateNotPEM",
            [](QJsonObject& p) { setIn(p, h2, QStringLiteral("certificate"), QStringLiteral("hello")); },
            "no valid Hysteria2 certificate" },
        BadProfile { "pinOf43Characters",
            [](QJsonObject& p) {
                // The certificate is removed first so that only the pin is left to check.
                setIn(p, h2, QStringLiteral("certificate"), QJsonValue(QJsonValue::Undefined));
                // 32 bytes, the length of a SHA-256 digest, encode to 44 base64 characters, so 43
                // cannot be a whole digest; the refusal still names the certificate.
                setIn(p, h2, QStringLiteral("certificate_public_key_sha256"), QString(43, QLatin1Char('A')));
            },
            "no valid Hysteria2 certificate" }),
    [](const auto& info) { return std::string(info.param.name); });

// Any mode other than the known ones must be refused with "Unknown routing mode" and a non-zero
// exit.
TEST(ClientConfig, RefusesAnUnknownMode)
{
    const ConfigResult result = makeConfig(SampleProfile::json(), QStringLiteral("turbo"));
    EXPECT_NE(result.code, 0);
    EXPECT_TRUE(result.output.contains(QLatin1String("Unknown routing mode"))) << result.output.toStdString();
}

} // namespace
