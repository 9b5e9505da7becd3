// The helper and systemd-resolved: where resolved manages the system's DNS, its own queries
// would leave over the physical link, past the tunnel. While the tunnel runs, the helper makes
// the tunnel's link resolved's DNS route for every name and undoes that when the tunnel goes;
// with any other resolver set-up it leaves resolved alone. A stand-in resolvectl records the calls.
#include "HelperFolderFixture.h"

#include "fakes/TunneldProcess.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <ostream>

namespace {

const QStringList routed { QStringLiteral("status"), QStringLiteral("dns skerrow0 172.19.0.2"),
    QStringLiteral("domain skerrow0 ~."), QStringLiteral("default-route skerrow0 yes") };
const QString reverted = QStringLiteral("revert skerrow0");

class HelperResolved : public HelperFolderFixture
{
public:
    QString resolvConf = dir.filePath(QStringLiteral("resolv.conf"));

    // The file resolved writes for its stub listener, which /etc/resolv.conf links to where
    // resolved manages DNS.
    static constexpr const char* stubFile
        = "# This is /run/systemd/resolve/stub-resolv.conf managed by man:systemd-resolved(8).\n"
          "# Do not edit.\n"
          "#\n"
          "# Run \"resolvectl status\" to see details about the uplink DNS servers\n"
          "# currently in use.\n"
          "\n"
          "nameserver 127.0.0.53\n"
          "options edns0 trust-ad\n"
          "search lan\n";
    // The file resolved writes with the uplink servers themselves.
    static constexpr const char* fullFile
        = "# This is /run/systemd/resolve/resolv.conf managed by man:systemd-resolved(8).\n"
          "# Do not edit.\n"
          "\n"
          "nameserver 192.0.2.53\n"
          "search lan\n";

    void stubResolvConf() { ASSERT_TRUE(TestFiles::write(resolvConf, stubFile)); }

    // /etc/resolv.conf as a link into resolved's folder (here under the test's folder).
    void linkIntoResolved(const char* content)
    {
        const QString target = dir.filePath(QStringLiteral("run/systemd/resolve/stub-resolv.conf"));
        ASSERT_TRUE(TestFiles::write(target, content));
        ASSERT_TRUE(QFile::link(target, resolvConf));
    }

    TunneldProcess::Options options(const QString& resolvedStatus = QStringLiteral("0")) const
    {
        TunneldProcess::Options options;
        options.environment.insert(QStringLiteral("SKERROW_RESOLV_CONF"), resolvConf);
        options.environment.insert(QStringLiteral("FAKE_RESOLVECTL_STATUS"), resolvedStatus);
        return options;
    }

    static QStringList calls(const TunneldProcess& helper)
    {
        QFile log(helper.recordFile(QStringLiteral("resolvectl")));
        if (!log.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

TEST_F(HelperResolved, RoutesEveryNameIntoTheTunnelWhileItRunsAndUndoesIt)
{
    stubResolvConf();
    TunneldProcess helper(helperDir, options());
    ASSERT_TRUE(helper.start());
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("stopped")));
    EXPECT_TRUE(calls(helper).isEmpty()) << "nothing to route while the tunnel is off";

    setDesired("smart\n");
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("running smart "))) << helper.output().toStdString();
    EXPECT_EQ(calls(helper), routed);

    // A restart undoes it while the old tunnel's link still exists, and sets it on the new one.
    const qint64 first = helper.singBoxPid();
    requestRestart();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return helper.singBoxPid() != first && helper.status().startsWith("running"); }, 15000));
    EXPECT_EQ(calls(helper), routed + QStringList { reverted } + routed);

    setDesired("off\n");
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("stopped")));
    EXPECT_EQ(calls(helper), routed + QStringList { reverted } + routed + QStringList { reverted });
    EXPECT_EQ(helper.stop(), 0);
}

TEST_F(HelperResolved, ATunnelThatDiesTakesItsRouteAlong)
{
    stubResolvConf();
    setDesired("global\n");
    TunneldProcess helper(helperDir, options());
    ASSERT_TRUE(helper.start());
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("running global "))) << helper.output().toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(helper.singBoxPid()), SIGKILL), 0);
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("error global ")));
    EXPECT_EQ(calls(helper), routed + QStringList { reverted });
    // The helper's own stop finds nothing more to undo.
    EXPECT_EQ(helper.stop(), 0);
    EXPECT_EQ(calls(helper).count(reverted), 1);
}

struct SetUpCase
{
    const char* name;
    std::function<void(HelperResolved&)> arrange;
    const char* resolvedStatus;
    bool resolved;
};

void PrintTo(const SetUpCase& c, std::ostream* os)
{
    *os << c.name;
}

class ResolverSetUp : public HelperResolved, public ::testing::WithParamInterface<SetUpCase>
{
};

TEST_P(ResolverSetUp, DecidesWhetherResolvedIsTouched)
{
    GetParam().arrange(*this);
    setDesired("smart\n");
    TunneldProcess helper(helperDir, options(QString::fromLatin1(GetParam().resolvedStatus)));
    ASSERT_TRUE(helper.start());
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("running smart "))) << helper.output().toStdString();
    setDesired("off\n");
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("stopped")));
    const QStringList made = calls(helper);
    if (GetParam().resolved) {
        EXPECT_EQ(made, routed + QStringList { reverted });
    } else {
        // Only resolved's own file leads to the question whether resolved answers.
        EXPECT_EQ(made,
            GetParam().resolvedStatus == QByteArray("1") ? QStringList { QStringLiteral("status") } : QStringList {})
            << made.join(u',').toStdString();
    }
}

// sing-box's own DNS server asks resolved only when the resolver configuration's opening
// comments say the file is resolved's: the helper routes names to resolved by the same test.
INSTANTIATE_TEST_SUITE_P(Resolvers, ResolverSetUp,
    ::testing::Values(SetUpCase { "stubFile", [](HelperResolved& t) { t.stubResolvConf(); }, "0", true },
        SetUpCase { "fullFile",
            [](HelperResolved& t) { ASSERT_TRUE(TestFiles::write(t.resolvConf, HelperResolved::fullFile)); }, "0",
            true },
        SetUpCase {
            "linkToResolvedsFile", [](HelperResolved& t) { t.linkIntoResolved(HelperResolved::stubFile); }, "0", true },
        SetUpCase { "headerWithoutItsLastNewline",
            [](HelperResolved& t) {
                ASSERT_TRUE(TestFiles::write(t.resolvConf, "# managed by man:systemd-resolved(8)."));
            },
            "0", true },
        // A blank line ends the header for sing-box too, even one of spaces alone: what comes
        // after it is not read.
        SetUpCase { "headerAfterABlankLine",
            [](HelperResolved& t) {
                ASSERT_TRUE(TestFiles::write(t.resolvConf, QByteArray("\n") + HelperResolved::stubFile));
            },
            "0", false },
        SetUpCase { "resolvedNamedAfterALineOfSpaces",
            [](HelperResolved& t) {
                ASSERT_TRUE(TestFiles::write(
                    t.resolvConf, QByteArray("# Written by hand.\n  \t\n") + HelperResolved::stubFile));
            },
            "0", false },
        SetUpCase { "stubButResolvedNotAnswering", [](HelperResolved& t) { t.stubResolvConf(); }, "1", false },
        // Written by hand or by another manager: sing-box reads such a file as it is, so the
        // helper leaves resolved alone even though the file names resolved's stub listener.
        SetUpCase { "plainFileNamingTheStub",
            [](HelperResolved& t) {
                ASSERT_TRUE(
                    TestFiles::write(t.resolvConf, "nameserver 127.0.0.53\noptions edns0 trust-ad\nsearch lan\n"));
            },
            "0", false },
        SetUpCase { "otherManagersHeaderNamingTheStub",
            [](HelperResolved& t) {
                ASSERT_TRUE(TestFiles::write(t.resolvConf, "# Generated by NetworkManager\nnameserver 127.0.0.53\n"));
            },
            "0", false },
        SetUpCase { "linkIntoResolvedsFolderWithoutItsHeader",
            [](HelperResolved& t) { t.linkIntoResolved("nameserver 127.0.0.53\n"); }, "0", false },
        SetUpCase { "resolvedNamedOnlyAfterTheHeader",
            [](HelperResolved& t) {
                ASSERT_TRUE(TestFiles::write(t.resolvConf, "nameserver 192.0.2.53\n# managed by systemd-resolved\n"));
            },
            "0", false },
        SetUpCase { "anotherResolver",
            [](HelperResolved& t) { ASSERT_TRUE(TestFiles::write(t.resolvConf, "nameserver 192.0.2.53\n")); }, "0",
            false },
        SetUpCase { "noResolverFile", [](HelperResolved&) {}, "0", false }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
