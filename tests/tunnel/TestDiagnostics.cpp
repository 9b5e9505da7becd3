// The diagnostics report: its text, the network facts it reads, and the report a model makes of
// its state, with every secret it knows blanked.
#include "tunnel/Diagnostics.h"

#include "fakes/FakeControlAPI.h"
#include "fakes/FakeSecretStore.h"
#include "fakes/ManualClock.h"
#include "fakes/StandInServices.h"
#include "fakes/TunnelGraph.h"
#include "platform/NetworkFacts.h"
#include "platform/Settings.h"
#include "provider/URLSessionTransport.h"
#include "support/RunTask.h"
#include "support/TestFiles.h"
#include "tunnel/HealthCheck.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

Diagnostics sample()
{
    Diagnostics report;
    // The seconds are 59, yet the expected Time line reads 05:06, so the text drops seconds rather
    // than rounding the minute up.
    report.date = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 59), Qt::UTC);
    report.app = QStringLiteral("1.4 (12)");
    report.systemName = QStringLiteral("Linux");
    report.system = QStringLiteral("Debian GNU/Linux 12 (bookworm), kernel 6.1.0");
    report.helper = QStringLiteral("running smart since now");
    report.tunnel = QStringLiteral("On, connecting, Smart mode");
    report.server = QStringLiteral("Tokyo, 203.0.113.7 port 443, imported");
    return report;
}

} // namespace

TEST(DiagnosticsText, HasThirteenLinesInOrder)
{
    Diagnostics report = sample();
    // The expected Speed tests line lists hysteria2 45 ms before reality 80 ms, the reverse of the
    // order given here.
    report.protocols = { { QStringLiteral("reality"), 80 }, { QStringLiteral("hysteria2"), 45 } };
    report.wifiLogin = QStringLiteral("Skerrow paused for it");
    // The fields follow NetworkFacts::Facts order: primary interface, IPv4, IPv6, DNS list. As the
    // expected Network line shows, an empty DNS list prints as none.
    report.network = { QStringLiteral("eth0"), true, false, {} };
    const QString text = report.text();
    // With no trailing line feed, splitting yields exactly thirteen entries and no empty last one.
    EXPECT_FALSE(text.endsWith(QLatin1Char('\n')));
    const QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 13);
    EXPECT_EQ(lines[0], QStringLiteral("Skerrow diagnostics"));
    EXPECT_EQ(lines[1], QStringLiteral("Time: 2026-03-04 05:06 UTC"));
    EXPECT_EQ(lines[2], QStringLiteral("App: 1.4 (12)"));
    EXPECT_EQ(lines[3], QStringLiteral("Linux: Debian GNU/Linux 12 (bookworm), kernel 6.1.0"));
    EXPECT_EQ(lines[4], QStringLiteral("Helper: running smart since now"));
    EXPECT_EQ(lines[5], QStringLiteral("Tunnel: On, connecting, Smart mode"));
    // lastError, WARP and other VPN are never set here, so these lines show how unset fields
    // print: none, not connected, none.
    EXPECT_EQ(lines[6], QStringLiteral("Last error: none"));
    EXPECT_EQ(lines[7], QStringLiteral("Speed tests: hysteria2 45 ms, reality 80 ms"));
    EXPECT_EQ(lines[8], QStringLiteral("Server: Tokyo, 203.0.113.7 port 443, imported"));
    EXPECT_EQ(lines[9], QStringLiteral("Cloudflare WARP: not connected"));
    EXPECT_EQ(lines[10], QStringLiteral("Other VPN: none"));
    EXPECT_EQ(lines[11], QStringLiteral("Wi-Fi sign-in: Skerrow paused for it"));
    EXPECT_EQ(lines[12], QStringLiteral("Network: eth0, IPv4 yes, IPv6 no, DNS none"));
}

TEST(DiagnosticsText, TheSystemIsNamedForWhatItIs)
{
    // Only the name is pinned; the description depends on the machine running the test, so it is
    // only required to be non-empty.
    EXPECT_EQ(Diagnostics::currentSystemName(), QStringLiteral("Linux"));
    EXPECT_FALSE(Diagnostics::currentSystem().isEmpty());
}

TEST(DiagnosticsText, SecretsAreBlankedEverywhereButShortOnesAreLeft)
{
    Diagnostics report = sample();
    report.lastError = QStringLiteral("bad password hunter2-long in reply");
    report.helper = QStringLiteral("error smart key hunter2-long");
    // The two-letter value "on" also occurs in "connecting" and, in another case, in "On", yet the
    // tunnel line stays unchanged: values that short are not blanked. The long value is blanked in
    // both fields, and the original report is left as it was.
    const Diagnostics blanked = report.withoutSecrets({ QStringLiteral("hunter2-long"), QStringLiteral("on") });
    EXPECT_FALSE(blanked.text().contains(QStringLiteral("hunter2-long")));
    EXPECT_EQ(blanked.lastError, QStringLiteral("bad password [hidden] in reply"));
    EXPECT_EQ(blanked.tunnel, report.tunnel) << "a two-letter value guards nothing";
}

TEST(NetworkFactsRead, DefaultRoutesAndResolverFromTheSystemFiles)
{
    // Each system file is written beneath a temporary root, and NetworkFacts reads relative to
    // that root.
    QTemporaryDir root;
    // Both default rows have zero Destination and Mask. The test expects eth0, which has the lower
    // Metric (100 against 600). The third eth0 row has a nonzero Destination.
    ASSERT_TRUE(TestFiles::write(root.filePath(QStringLiteral("proc/net/route")),
        "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\tMTU\tWindow\tIRTT\n"
        "wlan0\t00000000\t0102A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
        "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
        "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"));
    // The only IPv6 row is on lo, and the expected result treats it as no default route.
    ASSERT_TRUE(TestFiles::write(root.filePath(QStringLiteral("proc/net/ipv6_route")),
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
        "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n"));
    // The comment and search lines must be skipped, and the second nameserver is still read
    // despite its doubled space; both addresses are expected in file order.
    ASSERT_TRUE(TestFiles::write(root.filePath(QStringLiteral("etc/resolv.conf")),
        "# generated\nsearch example\nnameserver 192.0.2.53\nnameserver  2001:db8::53\n"));
    const NetworkFacts::Facts facts = NetworkFacts(root.path()).read();
    EXPECT_EQ(facts.primary, QStringLiteral("eth0"));
    EXPECT_TRUE(facts.ipv4);
    EXPECT_FALSE(facts.ipv6) << "the kernel's unreachable route on loopback is no default route";
    EXPECT_EQ(facts.dns, QStringList({ QStringLiteral("192.0.2.53"), QStringLiteral("2001:db8::53") }));

    QTemporaryDir empty;
    // With none of the files present, every fact stays at its default.
    EXPECT_EQ(NetworkFacts(empty.path()).read(), NetworkFacts::Facts {});
}

namespace {

// Builds a TunnelModel over temporary helper and state directories. The three secrets it plants
// are the API secret file, the hysteria2 password in profile.json and the provider key in the
// secret store; later tests expect each of them to be blanked.
class ModelDiagnostics : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestFiles::write(
            helperDir + QStringLiteral("/server.json"), R"({"name":"Tokyo","server":"203.0.113.7","port":443})"));
        // The API secret file holds the fake API's own secret, so requests from the model are
        // accepted.
        ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/run/api-secret"), api.secret().toUtf8()));
        ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/run/status"), "running smart since now\n"));
        ASSERT_TRUE(TestFiles::write(stateDir + QStringLiteral("/profile.json"),
            R"({"server":"203.0.113.7","hysteria2":{"password":"hy2-password-123"}})"));
        graph.secret->secret = QStringLiteral("PROVIDERKEY0123456789");
    }

    // The model owns its watchers. The health check uses the fake API's probe page for both the
    // probe and the test page.
    std::unique_ptr<TunnelModel> makeModel()
    {
        const HelperPaths paths(helperDir, stateDir);
        TunnelWatchers watchers;
        watchers.health = std::make_unique<HealthCheck>(
            transport, clock, paths, HealthCheck::Addresses { api.base(), api.probePage(), api.probePage() });
        // This root does not exist, so the network facts are empty and print as "no primary
        // interface, IPv4 no, IPv6 no, DNS none".
        watchers.networkFacts = NetworkFacts(dir.filePath(QStringLiteral("none")));
        return std::make_unique<TunnelModel>(
            graph.services(settings, clock, paths, standIns.services(), std::move(watchers)));
    }

    // dir is declared first because the members after it derive their paths from it, and members
    // initialize in declaration order.
    QTemporaryDir dir;
    QString helperDir = dir.filePath(QStringLiteral("helper"));
    QString stateDir = dir.filePath(QStringLiteral("state"));
    Settings settings { dir.filePath(QStringLiteral("Skerrow.ini")) };
    StandInServices standIns { dir.path() };
    ManualClock clock;
    FakeControlAPI api;
    std::shared_ptr<URLSessionTransport> transport = std::make_shared<URLSessionTransport>();
    TunnelGraph graph;
};

} // namespace

TEST_F(ModelDiagnostics, OffAndPausedAsksNothingOfTheAPI)
{
    // With the desired state off and the paused setting on, the Tunnel line reads "Off, paused for
    // server setup".
    ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/state/desired"), "off\n"));
    settings.setBoolean(TunnelModel::tunnelPausedKey, true);
    const auto model = makeModel();
    // Counting requests before and after shows that diagnostics made no API call at all in this
    // state.
    const qsizetype before = api.requests().size();
    const Diagnostics report = runTask([&] { return model->diagnostics(); });
    EXPECT_EQ(api.requests().size(), before);
    EXPECT_TRUE(report.protocols.isEmpty());
    const QStringList lines = report.text().split(QLatin1Char('\n'));
    EXPECT_EQ(lines[5], QStringLiteral("Tunnel: Off, paused for server setup, Smart mode"));
    // With no protocol delays, the line explains that the tunnel is off or not answering.
    EXPECT_EQ(lines[7], QStringLiteral("Speed tests: none (tunnel off or not answering)"));
    EXPECT_EQ(lines[8], QStringLiteral("Server: Tokyo, 203.0.113.7 port 443, imported"));
    EXPECT_EQ(lines[12], QStringLiteral("Network: no primary interface, IPv4 no, IPv6 no, DNS none"));
}

TEST_F(ModelDiagnostics, NoSecretReachesTheReport)
{
    ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/state/desired"), "smart\n"));
    const auto model = makeModel();
    // Secrets may end up anywhere the report copies text from: here an error and the status.
    model->setLastError(QStringLiteral("hy2-password-123 PROVIDERKEY0123456789 ") + api.secret());
    ASSERT_TRUE(TestFiles::write(
        helperDir + QStringLiteral("/run/status"), "error smart " + api.secret().toUtf8() + " hy2-password-123\n"));
    const QString text = runTask([&] { return model->diagnostics(); }).text();
    EXPECT_FALSE(text.contains(QStringLiteral("hy2-password-123"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("PROVIDERKEY0123456789")));
    EXPECT_FALSE(text.contains(api.secret()));
    EXPECT_TRUE(text.contains(QStringLiteral("Last error: [hidden] [hidden] [hidden]")));

    runTask([&] { return model->copyDiagnostics(); });
    EXPECT_TRUE(standIns.clipboard.text().value_or(QString()).startsWith(QStringLiteral("Skerrow diagnostics\n")));
}

TEST_F(ModelDiagnostics, ASecretInTheOtherLetterCaseIsHiddenToo)
{
    // The profile adds a reality uuid and short_id to the hysteria2 password, and both are
    // expected to count as secrets too.
    ASSERT_TRUE(TestFiles::write(stateDir + QStringLiteral("/profile.json"),
        R"({"server":"203.0.113.7","reality":{"uuid":"3f2a9c1e-7b4d-4e8a-9c0f-5d6e7f8a9b0c","short_id":"a1b2c3d4e5f60718"},)"
        R"("hysteria2":{"password":"hy2-password-123"}})"));
    ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/state/desired"), "smart\n"));
    const auto model = makeModel();
    // Each secret comes back in the other case: a tool that prints IDs upper-cased, a status line
    // that lower-cases the provider key, a password shouted back.
    model->setLastError(QStringLiteral("uuid 3F2A9C1E-7B4D-4E8A-9C0F-5D6E7F8A9B0C key providerkey0123456789"));
    ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/run/status"),
        "error smart short id A1B2C3D4E5F60718, HY2-PASSWORD-123 and " + api.secret().toUpper().toUtf8() + "\n"));
    const QString text = runTask([&] { return model->diagnostics(); }).text();
    for (const QString& secret :
        { QStringLiteral("3f2a9c1e-7b4d-4e8a-9c0f-5d6e7f8a9b0c"), QStringLiteral("a1b2c3d4e5f60718"),
            QStringLiteral("hy2-password-123"), QStringLiteral("PROVIDERKEY0123456789"), api.secret() }) {
        // The check ignores case, so no casing of a secret may survive in the text.
        EXPECT_FALSE(text.contains(secret, Qt::CaseInsensitive)) << secret.toStdString() << "\n" << text.toStdString();
    }
    // Each secret becomes the same [hidden] marker whatever its case, and the text around it is
    // kept.
    EXPECT_TRUE(text.contains(QStringLiteral("Last error: uuid [hidden] key [hidden]"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Helper: error smart short id [hidden], [hidden] and [hidden]")))
        << text.toStdString();
}
