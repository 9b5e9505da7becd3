// The helper's configuration filter (client-config.jq) run with jq: the sing-box client
// configuration it makes of a profile, and the profiles it refuses.
#include "fakes/SampleProfile.h"
#include "fakes/SingBoxConfig.h"
#include "fakes/TunneldProcess.h"
#include "support/ProcessResult.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

struct ConfigResult
{
    int code = -1;
    QJsonObject config;
    QString output;
};

ConfigResult makeConfig(const QByteArray& profile, const QString& mode = QStringLiteral("smart"))
{
    const ProcessResult result = runProcess(QStringLiteral("jq"),
        { QStringLiteral("--arg"), QStringLiteral("mode"), mode, QStringLiteral("--arg"), QStringLiteral("secret"),
            QStringLiteral("s3cret"), QStringLiteral("--arg"), QStringLiteral("api"), QStringLiteral("127.0.0.1:9097"),
            QStringLiteral("-f"), TunneldProcess::resource(QStringLiteral("client-config.jq")) },
        QProcessEnvironment::systemEnvironment(), profile);
    return { result.code, QJsonDocument::fromJson(result.output.toUtf8()).object(), result.output };
}

TEST(ClientConfig, CarriesTheProfileTheTunnelAndTheControlAPI)
{
    const ConfigResult smart = makeConfig(SampleProfile::json());
    ASSERT_EQ(smart.code, 0) << smart.output.toStdString();
    const QJsonObject tun = smart.config.value(QStringLiteral("inbounds")).toArray().first().toObject();
    EXPECT_EQ(tun.value(QStringLiteral("type")).toString(), QStringLiteral("tun"));
    EXPECT_EQ(tun.value(QStringLiteral("address")).toArray().first().toString(), QStringLiteral("172.19.0.1/30"));
    const QJsonObject api
        = smart.config.value(QStringLiteral("experimental")).toObject().value(QStringLiteral("clash_api")).toObject();
    EXPECT_EQ(api.value(QStringLiteral("external_controller")).toString(), QStringLiteral("127.0.0.1:9097"));
    EXPECT_EQ(api.value(QStringLiteral("secret")).toString(), QStringLiteral("s3cret"));

    const QJsonObject reality = SingBoxConfig::outbound(smart.config, QStringLiteral("reality"));
    EXPECT_EQ(reality.value(QStringLiteral("server")).toString(), QStringLiteral("203.0.113.7"));
    EXPECT_EQ(reality.value(QStringLiteral("server_port")).toInt(), 443);
    const QJsonObject hysteria = SingBoxConfig::outbound(smart.config, QStringLiteral("hysteria2"));
    const QJsonObject profileHysteria = SampleProfile::object().value(QStringLiteral("hysteria2")).toObject();
    EXPECT_EQ(hysteria.value(QStringLiteral("tls")).toObject().value(QStringLiteral("certificate")),
        profileHysteria.value(QStringLiteral("certificate")));
    EXPECT_EQ(hysteria.value(QStringLiteral("obfs")).toObject().value(QStringLiteral("password")).toString(),
        QStringLiteral("placeholder-obfs"));
    const QJsonObject group = SingBoxConfig::outbound(smart.config, QStringLiteral("proxy"));
    EXPECT_EQ(group.value(QStringLiteral("outbounds")).toArray(),
        (QJsonArray { QStringLiteral("reality"), QStringLiteral("hysteria2") }));
    EXPECT_EQ(smart.config.value(QStringLiteral("route")).toObject().value(QStringLiteral("final")).toString(),
        QStringLiteral("proxy"));

    // Smart keeps the local network outside the tunnel; global sends everything through it.
    EXPECT_TRUE(SingBoxConfig::routesPrivateDirect(smart.config));
    const ConfigResult global = makeConfig(SampleProfile::json(), QStringLiteral("global"));
    ASSERT_EQ(global.code, 0);
    EXPECT_FALSE(SingBoxConfig::routesPrivateDirect(global.config));
}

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
                setIn(p, h2, QStringLiteral("certificate"), QJsonValue(QJsonValue::Undefined));
                setIn(p, h2, QStringLiteral("certificate_public_key_sha256"), QString(43, QLatin1Char('A')));
            },
            "no valid Hysteria2 certificate" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClientConfig, RefusesAnUnknownMode)
{
    const ConfigResult result = makeConfig(SampleProfile::json(), QStringLiteral("turbo"));
    EXPECT_NE(result.code, 0);
    EXPECT_TRUE(result.output.contains(QLatin1String("Unknown routing mode"))) << result.output.toStdString();
}

} // namespace
