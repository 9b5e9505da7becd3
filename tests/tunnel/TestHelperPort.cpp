// The control API's port: tunneld.sh counts the tunnel as running only once the sing-box it
// started holds the listening socket itself. Another program listening where the API's
// connections would arrive is an error naming the port, and the application takes the API's
// secret only from a helper that says the tunnel runs.
#include "fakes/SampleProfile.h"
#include "fakes/TunneldProcess.h"
#include "support/TestFiles.h"
#include "tunnel/HelperPaths.h"
#include "tunnel/HelperStatus.h"

#include <QDir>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>

namespace {

class HelperPort : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString helperDir = dir.filePath(QStringLiteral("helper"));
    quint16 port = TunneldProcess::freePort();

    void SetUp() override
    {
        ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/profile.json"), SampleProfile::json()));
        ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/state/desired"), "smart\n"));
    }

    TunneldProcess::Options options() const
    {
        TunneldProcess::Options options;
        options.apiAddress = QStringLiteral("127.0.0.1:%1").arg(port);
        return options;
    }

    HelperPaths paths() const { return { helperDir, dir.filePath(QStringLiteral("state")) }; }

    QString portTaken() const
    {
        return QStringLiteral("Another program is using port %1, which the tunnel's control API needs.").arg(port);
    }

    // Waits for a status other than "starting" and returns it, or every status seen so far.
    static QStringList statusesUntilSettled(const TunneldProcess& helper)
    {
        QStringList seen;
        (void)QTest::qWaitFor(
            [&] {
                const QString status = helper.status();
                if (seen.isEmpty() || seen.last() != status) {
                    seen.append(status);
                }
                return !status.isEmpty() && !status.startsWith(QLatin1String("starting"));
            },
            20000);
        return seen;
    }
};

struct Squat
{
    const char* name;
    QHostAddress address;
};

void PrintTo(const Squat& s, std::ostream* os)
{
    *os << s.name;
}

class HelperPortSquatted : public HelperPort, public ::testing::WithParamInterface<Squat>
{
};

TEST_P(HelperPortSquatted, IsAnErrorNamingThePortAndNeverRunning)
{
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(GetParam().address, port)) << squatter.errorString().toStdString();
    TunneldProcess helper(helperDir, options());
    ASSERT_TRUE(helper.start());
    const QStringList seen = statusesUntilSettled(helper);
    ASSERT_FALSE(seen.isEmpty());
    const HelperStatus status = HelperStatus::parse(seen.last());
    EXPECT_TRUE(status.isError()) << seen.join(QLatin1Char('|')).toStdString() << helper.output().toStdString();
    EXPECT_EQ(status.errorMessage(), portTaken());
    for (const QString& text : seen) {
        EXPECT_FALSE(HelperStatus::parse(text).isRunning()) << text.toStdString();
    }
    // The sing-box that could not have the port is not left behind.
    const auto pid = static_cast<pid_t>(helper.singBoxPid());
    EXPECT_TRUE(QTest::qWaitFor([&] { return pid == 0 || ::kill(pid, 0) != 0; }, 10000));
    // The application asks the helper before it uses the control API: no secret for the squatter.
    EXPECT_EQ(HelperStatus::controlAPISecret(paths()), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Listeners, HelperPortSquatted,
    ::testing::Values(Squat { "theSameAddress", QHostAddress(QStringLiteral("127.0.0.1")) },
        Squat { "everyIPv4Address", QHostAddress(QHostAddress::AnyIPv4) },
        // A dual-stack socket on every address receives the IPv4 connections too.
        Squat { "everyAddressDualStack", QHostAddress(QHostAddress::Any) }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HelperPort, AListenerOnAnotherLoopbackAddressIsNoBother)
{
    // Connections to 127.0.0.1 never reach it, so it must not keep the tunnel down.
    QTcpServer neighbour;
    ASSERT_TRUE(neighbour.listen(QHostAddress(QStringLiteral("127.0.0.2")), port))
        << neighbour.errorString().toStdString();
    TunneldProcess helper(helperDir, options());
    ASSERT_TRUE(helper.start());
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("running smart "), 20000))
        << helper.status().toStdString() << helper.output().toStdString();
    const QString secret = QString::fromUtf8(TestFiles::read(helperDir + QStringLiteral("/run/api-secret"))).trimmed();
    EXPECT_FALSE(secret.isEmpty());
    EXPECT_EQ(HelperStatus::controlAPISecret(paths()), secret);
}

TEST_F(HelperPort, APortTakenWhenSingBoxDiesIsNamed)
{
    TunneldProcess helper(helperDir, options());
    ASSERT_TRUE(helper.start());
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("running smart "), 20000)) << helper.output().toStdString();

    // The helper is held still while sing-box dies and another program takes the port, so it
    // looks only once both have happened.
    const auto script = static_cast<pid_t>(helper.pid());
    ASSERT_EQ(::kill(script, SIGSTOP), 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(helper.singBoxPid()), SIGKILL), 0);
    QTcpServer squatter;
    const bool taken = QTest::qWaitFor([&] { return squatter.listen(QHostAddress::LocalHost, port); }, 10000);
    ASSERT_EQ(::kill(script, SIGCONT), 0);
    ASSERT_TRUE(taken) << squatter.errorString().toStdString();

    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("error smart "))) << helper.status().toStdString();
    EXPECT_EQ(HelperStatus::parse(helper.status()).errorMessage(), portTaken());
    EXPECT_EQ(HelperStatus::controlAPISecret(paths()), std::nullopt);

    // Once the port is free again, a restart brings the tunnel back.
    squatter.close();
    ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/state/restart"), {}));
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("running smart "), 20000)) << helper.output().toStdString();
}

// --- What the application reads before it uses the control API ---

struct SecretCase
{
    const char* name;
    std::optional<QByteArray> status;
    std::optional<QByteArray> secret;
    std::optional<QString> expected;
};

void PrintTo(const SecretCase& c, std::ostream* os)
{
    *os << c.name;
}

class ControlAPISecret : public ::testing::TestWithParam<SecretCase>
{
};

TEST_P(ControlAPISecret, OnlyWhileTheHelperSaysTheTunnelRuns)
{
    QTemporaryDir dir;
    const HelperPaths paths(dir.filePath(QStringLiteral("helper")), dir.filePath(QStringLiteral("state")));
    QDir().mkpath(paths.base() + QStringLiteral("/run"));
    if (GetParam().status) {
        ASSERT_TRUE(TestFiles::write(paths.status(), *GetParam().status));
    }
    if (GetParam().secret) {
        ASSERT_TRUE(TestFiles::write(paths.secret(), *GetParam().secret));
    }
    EXPECT_EQ(HelperStatus::controlAPISecret(paths), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Files, ControlAPISecret,
    ::testing::Values(SecretCase { "running", QByteArray("running smart since 2024-05-01T10:00:00Z\n"),
                          QByteArray("c0ffee\n"), QStringLiteral("c0ffee") },
        SecretCase { "runningEmptySecret", QByteArray("running global since now"), QByteArray(), QString() },
        SecretCase { "runningNoSecret", QByteArray("running smart since now"), std::nullopt, std::nullopt },
        SecretCase { "starting", QByteArray("starting smart\n"), QByteArray("c0ffee\n"), std::nullopt },
        SecretCase { "portTaken",
            QByteArray("error smart Another program is using port 9097, which the tunnel's control API needs.\n"),
            QByteArray("c0ffee\n"), std::nullopt },
        SecretCase { "stopped", QByteArray("stopped\n"), QByteArray("c0ffee\n"), std::nullopt },
        SecretCase { "noStatus", std::nullopt, QByteArray("c0ffee\n"), std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
