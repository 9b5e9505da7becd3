// The helper's tunneld.sh run for real in the foreground against a temporary helper folder,
// with the stand-in sing-box.
#include "HelperFolderFixture.h"

#include "fakes/SingBoxConfig.h"
#include "fakes/TunneldProcess.h"
#include "support/FileMode.h"
#include "support/ProcessResult.h"
#include "support/TestFiles.h"
#include "tunnel/HelperStatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Effective uid 0; the tests that hand a file to another user or need a private network namespace
// skip without it.
bool isRoot()
{
    return ::geteuid() == 0;
}

// Adds to the helper-folder fixture what these tests read back from a running helper: the API
// secret, the mode of the recorded config, and the status of a control-API request.
class Tunneld : public HelperFolderFixture
{
protected:
    QString secret() const
    {
        // Trimmed so the file's trailing line feed does not become part of the bearer token.
        return QString::fromUtf8(TestFiles::read(helperDir + QStringLiteral("/run/api-secret"))).trimmed();
    }

    static QString configMode(const TunneldProcess& helper)
    {
        const QJsonObject config
            = QJsonDocument::fromJson(TestFiles::read(helper.recordFile(QStringLiteral("config.json")))).object();
        return SingBoxConfig::ruleSets(config).isEmpty() ? QStringLiteral("global") : QStringLiteral("smart");
    }

    // The HTTP status of a GET to the control API, with or without the bearer secret.
    static int apiStatus(const TunneldProcess& helper, const QString& path, const std::optional<QString>& secret)
    {
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(QStringLiteral("http://") + helper.apiAddress() + path));
        if (secret) {
            request.setRawHeader("Authorization", "Bearer " + secret->toUtf8());
        }
        // The reply is awaited with a spy for up to 10 s; a timeout returns -1, which no HTTP
        // status can be.
        QNetworkReply* reply = manager.get(request);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!finished.wait(10000)) {
            return -1;
        }
        // A reply with no HTTP status gives an invalid value, which toInt turns into 0.
        const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return code;
    }
};

// Off starts no sing-box. Smart writes the secret 0400, config 0600 and status 0644, and the API
// answers 200 with the secret and 401 without. Switching to global starts sing-box a second time
// and ends the smart one; off then ends that one too and stop returns 0.
TEST_F(Tunneld, FollowsOffSmartAndGlobal)
{
    TunneldProcess helper(helperDir);
    ASSERT_TRUE(helper.start());
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("stopped"))) << helper.output().toStdString();
    EXPECT_EQ(helper.singBoxStarts(), 0);

    setDesired("smart\n");
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("running smart "))) << helper.output().toStdString();
    EXPECT_TRUE(HelperStatus::parse(helper.status()).runningIn(RouteMode::Smart));
    EXPECT_EQ(configMode(helper), QStringLiteral("smart"));
    // The secret is root's alone when no owner is recorded, and guards the control API.
    EXPECT_EQ(FileMode::of(helperDir + QStringLiteral("/run/api-secret")).mode, 0400u);
    EXPECT_EQ(FileMode::of(helperDir + QStringLiteral("/run/config.json")).mode, 0600u);
    EXPECT_EQ(FileMode::of(helperDir + QStringLiteral("/run/status")).mode, 0644u);
    EXPECT_EQ(apiStatus(helper, QStringLiteral("/proxies"), secret()), 200);
    EXPECT_EQ(apiStatus(helper, QStringLiteral("/proxies"), std::nullopt), 401);
    const qint64 smartPid = helper.singBoxPid();

    setDesired("global\n");
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("running global "))) << helper.output().toStdString();
    EXPECT_EQ(helper.singBoxStarts(), 2);
    EXPECT_EQ(configMode(helper), QStringLiteral("global"));
    // kill with signal 0 only tests for the process; a nonzero result is taken as the smart
    // sing-box having exited.
    EXPECT_NE(::kill(static_cast<pid_t>(smartPid), 0), 0);

    setDesired("off\n");
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("stopped")));
    EXPECT_NE(::kill(static_cast<pid_t>(helper.singBoxPid()), 0), 0);
    EXPECT_EQ(helper.stop(), 0);
}

// One restart request gives exactly one more sing-box start, consumes state/restart and writes a
// new secret; the 300 ms wait shows no further start follows.
TEST_F(Tunneld, RestartsOncePerRestartRequest)
{
    setDesired("smart\n");
    TunneldProcess helper(helperDir);
    ASSERT_TRUE(helper.start());
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("running smart "))) << helper.output().toStdString();
    const QString firstSecret = secret();
    requestRestart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return helper.singBoxStarts() == 2; }, 15000));
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("running smart ")));
    EXPECT_FALSE(QFileInfo::exists(helperDir + QStringLiteral("/state/restart")));
    EXPECT_NE(secret(), firstSecret);
    QTest::qWait(300);
    EXPECT_EQ(helper.singBoxStarts(), 2);
}

// A SIGKILLed sing-box is reported with exit status 137, i.e. 128 plus signal 9, and a restart
// request brings the tunnel back.
TEST_F(Tunneld, ReportsASingBoxThatDiesAndRecoversOnRestart)
{
    setDesired("smart\n");
    TunneldProcess helper(helperDir);
    ASSERT_TRUE(helper.start());
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("running smart "))) << helper.output().toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(helper.singBoxPid()), SIGKILL), 0);
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("error smart ")));
    const HelperStatus status = HelperStatus::parse(helper.status());
    EXPECT_EQ(status.errorMessage(), QStringLiteral("sing-box stopped unexpectedly (exit status 137)."));

    requestRestart();
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("running smart ")));
}

// With retrySeconds 1 the helper brings a killed sing-box back by itself. Every polled status is
// collected, and none may start with "starting", so the error stays shown until the tunnel runs
// again after exactly two starts.
TEST_F(Tunneld, RetriesAFailedTunnelWhileTheErrorStaysShown)
{
    setDesired("smart\n");
    TunneldProcess::Options options;
    options.retrySeconds = 1;
    TunneldProcess helper(helperDir, options);
    ASSERT_TRUE(helper.start());
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("running smart "))) << helper.output().toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(helper.singBoxPid()), SIGKILL), 0);
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("error smart ")));
    QStringList seen;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            seen.append(helper.status());
            return seen.last().startsWith(QLatin1String("running smart "));
        },
        15000));
    for (const QString& status : seen) {
        EXPECT_FALSE(status.startsWith(QLatin1String("starting"))) << status.toStdString();
    }
    EXPECT_EQ(helper.singBoxStarts(), 2);
}

struct EngineCase
{
    const char* name;
    bool engine; // a stand-in beside tunneld.sh (one stays on PATH either way)
    const char* version; // what it reports
    QString error; // empty: the tunnel runs
};

void PrintTo(const EngineCase& c, std::ostream* os)
{
    *os << c.name;
}

class TunneldEngine : public Tunneld, public ::testing::WithParamInterface<EngineCase>
{
};

// The version check runs before any start: an unacceptable engine leaves "error global" with its
// message and zero sing-box starts.
TEST_P(TunneldEngine, ChecksTheEngineBesideItBeforeTheFirstStart)
{
    const EngineCase& c = GetParam();
    setDesired("global\n");
    TunneldProcess::Options options;
    options.withSingBox = c.engine;
    options.environment.insert(QStringLiteral("FAKE_SINGBOX_VERSION"), QString::fromLatin1(c.version));
    TunneldProcess helper(helperDir, options);
    ASSERT_TRUE(helper.start());
    if (c.error.isEmpty()) {
        ASSERT_TRUE(helper.waitForStatus(QStringLiteral("running global "))) << helper.output().toStdString();
        return;
    }
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("error global "))) << helper.output().toStdString();
    EXPECT_EQ(HelperStatus::parse(helper.status()).errorMessage(), c.error);
    EXPECT_EQ(helper.singBoxStarts(), 0);
}

// The cases show versions compared by major, then minor, then patch against 1.13.3: 1.12.30 fails
// despite its larger patch, 0.14.0 fails despite its larger minor, and 2.0.0 passes.
INSTANTIATE_TEST_SUITE_P(Cases, TunneldEngine,
    ::testing::Values(EngineCase { "Oldest", true, "1.13.3", {} }, EngineCase { "Pinned", true, "1.13.19", {} },
        EngineCase { "NextMajor", true, "2.0.0", {} },
        // Its DNS server loops through systemd-resolved and loses names with a CNAME.
        EngineCase { "LastWithTheResolvedLoop", true, "1.13.2",
            QStringLiteral("The helper's sing-box is version 1.13.2; the tunnel needs 1.13.3 or newer.") },
        EngineCase { "OlderMinorNewerPatch", true, "1.12.30",
            QStringLiteral("The helper's sing-box is version 1.12.30; the tunnel needs 1.13.3 or newer.") },
        EngineCase { "OlderMajorNewerMinor", true, "0.14.0",
            QStringLiteral("The helper's sing-box is version 0.14.0; the tunnel needs 1.13.3 or newer.") },
        EngineCase {
            "NoVersion", true, "unknown", QStringLiteral("The helper's sing-box doesn't report its version.") },
        EngineCase { "Missing", false, "1.13.19",
            QStringLiteral("The helper has no sing-box. Install a copy of Skerrow that includes it.") }),
    [](const auto& info) { return std::string(info.param.name); });

// plant receives the helper's state folder and a path outside the helper folder, and sets up
// state/desired in one odd form.
struct DesiredCase
{
    const char* name;
    std::function<void(const QString& stateDir, const QString& outside)> plant;
};

void PrintTo(const DesiredCase& c, std::ostream* os)
{
    *os << c.name;
}

class TunneldUntrustedState : public Tunneld, public ::testing::WithParamInterface<DesiredCase>
{
};

// The desired file is removed and replaced by the planted form; the helper must report stopped and
// still have started no sing-box 300 ms later.
TEST_P(TunneldUntrustedState, CountsAsOff)
{
    QFile::remove(helperDir + QStringLiteral("/state/desired"));
    GetParam().plant(helperDir + QStringLiteral("/state"), dir.filePath(QStringLiteral("outside")));
    TunneldProcess helper(helperDir);
    ASSERT_TRUE(helper.start());
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("stopped"))) << helper.output().toStdString();
    QTest::qWait(300);
    EXPECT_EQ(helper.singBoxStarts(), 0);
    EXPECT_TRUE(helper.status().startsWith(QLatin1String("stopped")));
}

// Forms that count as off: no file, an unknown word, capitals, a symlink, a folder and a named
// pipe.
INSTANTIATE_TEST_SUITE_P(Forms, TunneldUntrustedState,
    ::testing::Values(DesiredCase { "missing", [](const QString&, const QString&) {} },
        DesiredCase { "otherWord",
            [](const QString& state, const QString&) { ASSERT_TRUE(TestFiles::write(state + "/desired", "on\n")); } },
        DesiredCase { "capitals",
            [](const QString& state, const QString&) { ASSERT_TRUE(TestFiles::write(state + "/desired", "SMART")); } },
        DesiredCase { "linkToAWord",
            [](const QString& state, const QString& outside) {
                ASSERT_TRUE(TestFiles::write(outside, "smart\n"));
                // The link's target holds a valid word, so only its being a link makes it count as
                // off.
                QFile::link(outside, state + "/desired");
            } },
        DesiredCase { "folder", [](const QString& state, const QString&) { QDir().mkpath(state + "/desired"); } },
        // A pipe with no writer must not hold the helper up.
        DesiredCase { "pipe",
            [](const QString& state, const QString&) {
                // A named pipe that nothing writes to; creating it must succeed for the case to
                // mean anything.
                ASSERT_EQ(::mkfifo(QFile::encodeName(state + "/desired").constData(), 0644), 0);
            } }),
    [](const auto& info) { return std::string(info.param.name); });

// A restart file planted as a symlink still triggers one restart, but the file it points at keeps
// "keep" and the path is no longer a symlink afterwards.
TEST_F(Tunneld, RestartLinkIsRemovedNotFollowed)
{
    setDesired("smart\n");
    TunneldProcess helper(helperDir);
    ASSERT_TRUE(helper.start());
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("running smart ")));
    const QString outside = dir.filePath(QStringLiteral("precious"));
    ASSERT_TRUE(TestFiles::write(outside, "keep"));
    ASSERT_TRUE(QFile::link(outside, helperDir + QStringLiteral("/state/restart")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return helper.singBoxStarts() == 2; }, 15000));
    EXPECT_EQ(TestFiles::read(outside), "keep");
    EXPECT_FALSE(QFileInfo(helperDir + QStringLiteral("/state/restart")).isSymLink());
}

// With owner naming nobody, the secret is handed to that user at mode 0400; chown to another user
// needs root, hence the skip.
TEST_F(Tunneld, SecretBelongsToTheInstallingUser)
{
    if (!isRoot()) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/owner"), "nobody\n"));
    setDesired("smart\n");
    TunneldProcess helper(helperDir);
    ASSERT_TRUE(helper.start());
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("running smart "))) << helper.output().toStdString();
    EXPECT_EQ(
        FileMode::of(helperDir + QStringLiteral("/run/api-secret")), (FileMode { QStringLiteral("nobody"), 0400u }));
}

// stop returns 0 and leaves the status at stopped, and the sing-box pid disappears within 5 s.
TEST_F(Tunneld, StopsSingBoxWhenStopped)
{
    setDesired("smart\n");
    TunneldProcess helper(helperDir);
    ASSERT_TRUE(helper.start());
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("running smart ")));
    const auto pid = static_cast<pid_t>(helper.singBoxPid());
    EXPECT_EQ(helper.stop(), 0);
    EXPECT_TRUE(helper.status().startsWith(QLatin1String("stopped")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(pid, 0) != 0; }, 5000));
}

// A second helper on the same folder exits by itself with a nonzero code while the first keeps
// running.
TEST_F(Tunneld, OneHelperPerFolder)
{
    TunneldProcess first(helperDir);
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(first.waitForStatus(QStringLiteral("stopped")));
    TunneldProcess second(helperDir);
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !second.running(); }, 10000));
    EXPECT_NE(second.stop(), 0);
    EXPECT_TRUE(first.running());
}

TEST_F(Tunneld, ServesTheControlAPIOnPort9097)
{
    if (!isRoot()
        || runProcess(QStringLiteral("unshare"), { QStringLiteral("--net"), QStringLiteral("true") }).code != 0) {
        GTEST_SKIP() << "needs a private network namespace (root)";
    }
    // A private network namespace has a loopback of its own, so the built-in port is free.
    setDesired("smart\n");
    TunneldProcess::Options options;
    options.builtInApiAddress = true;
    // bash -c runs the script with "netns" as $0, so the helper's own command line, appended after
    // it, becomes "$@": loopback is brought up, then exec replaces bash with the helper.
    options.wrapper = { QStringLiteral("unshare"), QStringLiteral("--net"), QStringLiteral("/bin/bash"),
        QStringLiteral("-c"), QStringLiteral("ip link set lo up && exec \"$@\""), QStringLiteral("netns") };
    TunneldProcess helper(helperDir, options);
    ASSERT_TRUE(helper.start());
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("running smart "))) << helper.output().toStdString();
    const QJsonObject config
        = QJsonDocument::fromJson(TestFiles::read(helper.recordFile(QStringLiteral("config.json")))).object();
    EXPECT_EQ(config.value(QStringLiteral("experimental"))
                  .toObject()
                  .value(QStringLiteral("clash_api"))
                  .toObject()
                  .value(QStringLiteral("external_controller"))
                  .toString(),
        QStringLiteral("127.0.0.1:9097"));
    EXPECT_EQ(helper.stop(), 0);
}

} // namespace
