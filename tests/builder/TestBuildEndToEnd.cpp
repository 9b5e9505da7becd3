// A server built from a pasted key to a connected tunnel with real parts below the builder: the
// provider client against the stand-in provider on loopback, the system's ssh, the TCP probes
// and the live clock. Each instance the stand-in provider creates is stood up as a test host on
// a loopback address of its own: a real sshd on port 22 that accepts the key the application
// registered, a listener on port 443, and the boot script the builder sent, run for real with a
// stand-in installer that writes its progress over a few seconds, then the profile and "done".
// Only the tunnel side is a stand-in: it records the profile it is given and reports connected.
//
// Needs root (port 22 and 443, root logins); skips with the reason elsewhere.
#include "builder/ServerBuilder.h"
#include "fakes/FakeBuildHost.h"
#include "fakes/FakeSecretStore.h"
#include "fakes/FakeVultr.h"
#include "fakes/SshServer.h"
#include "platform/BuildInfo.h"
#include "platform/LiveClock.h"
#include "platform/NetworkInterfaces.h"
#include "provider/FunnelStep.h"
#include "provider/SystemSSH.h"
#include "provider/TCPProbe.h"
#include "provider/URLSessionTransport.h"
#include "provider/Vultr.h"
#include "support/RunTask.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

using namespace std::chrono_literals;
using Kind = SetupScreen::Kind;

namespace {

const QString userKey = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
const QString bootLog = QStringLiteral("/var/log/skerrow-install.log");

// The installer's stand-in: three steps half a second apart, then the profile and "done", in
// the files the real one leaves under /etc/tunnel (below the test host's own root). After the
// first step it waits for the test host's word, so that a test can act mid-install however slow
// the machine is.
const QString standInInstaller = QStringLiteral(R"sh(#!/bin/bash
# skerrow test installer
set -eu
dir=$SKERROW_ROOT/etc/tunnel
mkdir -p "$dir"
say() { printf '%s\n' "$1" >"$dir/progress.new" && mv "$dir/progress.new" "$dir/progress"; }
for step in 1 2 3; do
    say "$step/3 Step $step"
    sleep 0.5
    while [[ ! -e $SKERROW_ROOT/go ]]; do sleep 0.2; done
done
printf '{"version":1,"name":"%s","server":"%s","port":443}' "$SERVER_NAME" "$HOST_ADDRESS" >"$dir/profile.json"
say done
)sh");

// What the test host runs for every SSH login: the command asked for, with the server's
// /etc/tunnel found below the host's own root instead of this machine's.
const QString loginShell = QStringLiteral(R"sh(#!/bin/bash
command=${SSH_ORIGINAL_COMMAND//\/etc\/tunnel\//%1/etc/tunnel/}
exec /bin/bash -c "$command"
)sh");

bool writeExecutable(const QString& path, const QString& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0
        && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// One instance of the stand-in provider, stood up on this machine.
struct TestHost
{
    SshServer sshd;
    QTemporaryDir root;
    QTcpServer https;
    QProcess installer;
    QString instanceID;
    QString error;

    // Lets the installer go on past its first step.
    void letInstallGoOn()
    {
        QFile go(root.filePath(QStringLiteral("go")));
        EXPECT_TRUE(go.open(QIODevice::WriteOnly));
    }

    TestHost() = default;
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;
    ~TestHost()
    {
        if (installer.state() != QProcess::NotRunning) {
            installer.kill();
            installer.waitForFinished(5000);
        }
    }

    // Lets `publicKey` in, listens on 443 and runs `bootScript` as the server's first boot would.
    bool standUp(const QString& publicKey, QString bootScript)
    {
        if (!sshd.start()) {
            error = sshd.error();
            return false;
        }
        const QString shell = root.filePath(QStringLiteral("login-shell"));
        if (!writeExecutable(shell, loginShell.arg(root.path()))) {
            error = QStringLiteral("cannot write the login shell");
            return false;
        }
        sshd.authorize(QStringLiteral("command=\"%1\" %2").arg(shell, publicKey));
        if (!https.listen(QHostAddress(sshd.address()), 443)) {
            error = QStringLiteral("cannot listen on %1:443: %2").arg(sshd.address(), https.errorString());
            return false;
        }
        // Accepted connections are closed at once: the probe only connects.
        QObject::connect(&https, &QTcpServer::newConnection, &https, [this] {
            while (QTcpSocket* socket = https.nextPendingConnection()) {
                socket->close();
                socket->deleteLater();
            }
        });
        if (!bootScript.contains(bootLog)) {
            error = QStringLiteral("the boot script does not log where expected");
            return false;
        }
        bootScript.replace(bootLog, root.filePath(QStringLiteral("install.log")));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SKERROW_ROOT"), root.path());
        env.insert(QStringLiteral("HOST_ADDRESS"), sshd.address());
        installer.setProcessEnvironment(env);
        installer.setProcessChannelMode(QProcess::ForwardedChannels);
        installer.start(QStringLiteral("/bin/bash"), { QStringLiteral("-c"), bootScript });
        if (!installer.waitForStarted(5000)) {
            error = QStringLiteral("the boot script did not start");
            return false;
        }
        return true;
    }

    [[nodiscard]] QByteArray profile() const
    {
        QFile file(root.filePath(QStringLiteral("etc/tunnel/profile.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

class BuildEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const QString reason = SshServer::unavailableReason(); !reason.isEmpty()) {
            GTEST_SKIP() << "The end-to-end build runs real servers: " << reason.toStdString();
        }
        fake.setAcceptedKey(userKey);
        fake.plans = { FakeVultr::plan(QStringLiteral("vc2-1c-1gb"), 1024, 5,
            { QStringLiteral("nrt"), QStringLiteral("itm"), QStringLiteral("icn"), QStringLiteral("sgp") }) };
        fake.osImages = { QJsonObject {
            { QStringLiteral("id"), 2284 }, { QStringLiteral("name"), QStringLiteral("Ubuntu 24.04 LTS x64") } } };
        for (const char* id : { "nrt", "itm", "icn", "sgp" }) {
            fake.availability.insert(QLatin1String(id), { QStringLiteral("vc2-1c-1gb") });
        }
        QObject::connect(&fake, &FakeVultr::requestReceived, &fake,
            [this](const FakeVultr::Request& request) { onRequest(request); });
    }

    void onRequest(const FakeVultr::Request& request)
    {
        if (request.method == "POST" && request.route == QLatin1String("instances")) {
            standUp(request.json());
        }
        // The provider reports an instance ready, with its address, once its host is up.
        if (request.method == "GET" && request.route.startsWith(QLatin1String("instances/"))) {
            const QString id = QUrl::fromPercentEncoding(request.route.mid(10).toUtf8());
            const QJsonObject instance = fake.instance(id);
            if (!instance.isEmpty() && instance.value(QLatin1String("main_ip")).toString() == QLatin1String("0.0.0.0")
                && !waiting.empty()) {
                TestHost* host = waiting.front();
                waiting.pop_front();
                host->instanceID = id;
                fake.updateInstance(id,
                    { { QStringLiteral("status"), QStringLiteral("active") },
                        { QStringLiteral("server_status"), QStringLiteral("ok") },
                        { QStringLiteral("main_ip"), host->sshd.address() } });
            }
        }
    }

    void standUp(const QJsonObject& body)
    {
        QString publicKey;
        const QString keyID = body.value(QLatin1String("sshkey_id")).toArray().first().toString();
        for (const QJsonValue& key : std::as_const(fake.sshKeys)) {
            if (key.toObject().value(QLatin1String("id")).toString() == keyID) {
                publicKey = key.toObject().value(QLatin1String("ssh_key")).toString();
            }
        }
        const QString boot
            = QString::fromUtf8(QByteArray::fromBase64(body.value(QLatin1String("user_data")).toString().toLatin1()));
        bootScripts.append(boot);
        auto host = std::make_unique<TestHost>();
        if (publicKey.isEmpty()) {
            ADD_FAILURE() << "the instance names no key the application registered";
            return;
        }
        if (!host->standUp(publicKey, boot)) {
            ADD_FAILURE() << host->error.toStdString();
            return;
        }
        if (!holdInstall) {
            host->letInstallGoOn();
        }
        waiting.push_back(host.get());
        hosts.push_back(std::move(host));
    }

    std::unique_ptr<ServerBuilder> make()
    {
        BuildTiming timing;
        timing.poll = 300ms;
        timing.deleteRetry = 1s;
        auto made = std::make_unique<ServerBuilder>(
            BuildFiles(state.filePath(QStringLiteral("state"))), secret,
            [this](const QString& key) { return std::make_shared<Vultr>(key, fake.base(), transport, clock, 200ms); },
            ssh, timing,
            [this](Region, CancelToken token) {
                // The real probe, timed against the stand-in provider's own port.
                return TCPProbe::connectTime(clock, NetworkInterfaces(QStringLiteral("/")), fake.base().host(),
                    static_cast<quint16>(fake.base().port()), 2s, std::nullopt, token);
            },
            [this](QString address, CancelToken token) {
                return TCPProbe::reachable(
                    clock, NetworkInterfaces(QStringLiteral("/")), address, 443, 3, std::nullopt, token, 2s);
            },
            standInInstaller, ServerRelease::of(BuildInfo::bundled()), QStringLiteral("Studio"),
            Region::all(BuildInfo::bundled()), [this](FunnelStep step) { milestones.append(step.rawValue()); }, clock);
        made->setHost(&tunnel);
        return made;
    }

    // The key entry, a pasted key, and the confirm screen it leads to.
    void pasteKey(ServerBuilder& builder)
    {
        builder.begin();
        ASSERT_TRUE(QTest::qWaitFor([&] { return builder.screen() && builder.screen()->is(Kind::connect); }, 10000));
        builder.paste(userKey);
        ASSERT_TRUE(QTest::qWaitFor([&] { return builder.screen() && builder.screen()->is(Kind::confirm); }, 20000))
            << screenText(builder);
    }

    static std::string screenText(const ServerBuilder& builder)
    {
        if (!builder.screen()) {
            return "no screen";
        }
        if (const BuildProblem* problem = builder.screen()->buildProblem()) {
            return "problem: " + problem->message.toStdString();
        }
        return "screen " + std::to_string(static_cast<int>(builder.screen()->kind()));
    }

    [[nodiscard]] std::optional<BuildJob> savedJob() const
    {
        const auto loaded = BuildFiles(state.filePath(QStringLiteral("state"))).loadJob();
        return loaded ? std::optional<BuildJob>(loaded->job) : std::nullopt;
    }

    [[nodiscard]] QStringList deletedInstances() const
    {
        QStringList ids;
        for (const auto& request : fake.requests()) {
            if (request.method == "DELETE" && request.route.startsWith(QLatin1String("instances/"))) {
                ids.append(QUrl::fromPercentEncoding(request.route.mid(10).toUtf8()));
            }
        }
        return ids;
    }

    [[nodiscard]] int creates() const
    {
        return static_cast<int>(fake.requests("POST", QStringLiteral("instances")).size());
    }

    // Waits for a build to end: the page closed, or a problem showing.
    static bool waitForTheEnd(const ServerBuilder& builder)
    {
        return QTest::qWaitFor([&] { return !builder.screen() || builder.screen()->buildProblem(); }, 60000);
    }

    LiveClock clock;
    FakeVultr fake;
    std::shared_ptr<URLSessionTransport> transport = std::make_shared<URLSessionTransport>();
    QTemporaryDir state;
    std::shared_ptr<FakeSecretStore> secret = std::make_shared<FakeSecretStore>();
    std::shared_ptr<SystemSSH> ssh = std::make_shared<SystemSSH>(state.filePath(QStringLiteral("ssh")), clock);
    FakeBuildHost tunnel;
    std::vector<std::unique_ptr<TestHost>> hosts;
    std::deque<TestHost*> waiting;
    QStringList bootScripts;
    QStringList milestones;
    // The installers of new hosts wait after their first step until the test lets them go on.
    bool holdInstall = false;
};

TEST_F(BuildEndToEndTest, APastedKeyBuildsAServerThatSurvivesARestartMidInstall)
{
    holdInstall = true;
    auto first = make();
    pasteKey(*first);
    ASSERT_FALSE(HasFatalFailure());
    first->build();
    // Killed once the installer has reported a step.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return first->job() && first->job()->stage == BuildStage::install && first->job()->installStep >= 1; },
        60000))
        << screenText(*first);
    first.reset();
    const std::optional<BuildJob> saved = savedJob();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->stage, BuildStage::install);
    ASSERT_EQ(hosts.size(), 1u);
    EXPECT_EQ(saved->ip, hosts.front()->sshd.address());

    // The next launch goes on where the build was, with the same server.
    hosts.front()->letInstallGoOn();
    auto second = make();
    second->resume();
    ASSERT_TRUE(second->job());
    EXPECT_EQ(second->job()->stage, BuildStage::install);
    EXPECT_GE(second->job()->installStep, saved->installStep);
    ASSERT_TRUE(waitForTheEnd(*second)) << screenText(*second);
    EXPECT_EQ(second->screen(), std::nullopt) << screenText(*second);
    EXPECT_EQ(creates(), 1);

    const TestHost& host = *hosts.front();
    ASSERT_TRUE(second->managed());
    EXPECT_EQ(second->managed()->instanceID, host.instanceID);
    EXPECT_EQ(second->managed()->address, host.sshd.address());
    EXPECT_EQ(second->managed()->region, saved->region.id);
    EXPECT_EQ(tunnel.activated, QList<QByteArray> { host.profile() });
    const QJsonObject profile = QJsonDocument::fromJson(host.profile()).object();
    EXPECT_EQ(profile.value(QLatin1String("server")).toString(), host.sshd.address());
    EXPECT_EQ(profile.value(QLatin1String("name")).toString(), saved->region.city);
    EXPECT_EQ(savedJob(), std::nullopt);
    EXPECT_TRUE(deletedInstances().isEmpty());
    // The boot script carried the installer it was given; the key came in by paste and was kept.
    ASSERT_EQ(bootScripts.size(), 1);
    EXPECT_TRUE(bootScripts.front().contains(QLatin1String("# skerrow test installer")));
    EXPECT_EQ(secret->secret, userKey);
    EXPECT_TRUE(milestones.contains(QStringLiteral("build_ok")));
}

TEST_F(BuildEndToEndTest, CancellingMidInstallDeletesTheHalfBuiltServer)
{
    holdInstall = true;
    auto builder = make();
    pasteKey(*builder);
    ASSERT_FALSE(HasFatalFailure());
    builder->build();
    ASSERT_TRUE(QTest::qWaitFor([&] { return builder->job() && builder->job()->stage == BuildStage::install; }, 60000))
        << screenText(*builder);
    const QString id = *builder->job()->instanceID;
    builder->cancel();
    EXPECT_EQ(builder->screen(), std::nullopt);
    EXPECT_EQ(savedJob(), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return deletedInstances().contains(id); }, 20000));
    EXPECT_TRUE(fake.instance(id).isEmpty());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return BuildFiles(state.filePath(QStringLiteral("state"))).pendingDeletes().isEmpty(); }, 10000));
    EXPECT_EQ(builder->managed(), std::nullopt);
    EXPECT_TRUE(tunnel.activated.isEmpty());
}

struct ReplacementRow
{
    const char* name;
    bool kept;
};

class EndToEndReplacementTest : public BuildEndToEndTest, public ::testing::WithParamInterface<ReplacementRow>
{
};

TEST_P(EndToEndReplacementTest, TheOldServerIsDeletedUnlessKept)
{
    // The server built before, still at the provider and in use by the tunnel.
    const QString oldID = QStringLiteral("inst-old");
    fake.instances.append(QJsonObject { { QStringLiteral("id"), oldID }, { QStringLiteral("status"), "active" },
        { QStringLiteral("server_status"), "ok" }, { QStringLiteral("main_ip"), "192.0.2.10" },
        { QStringLiteral("tags"), QJsonArray() } });
    ManagedServer old;
    old.instanceID = oldID;
    old.region = QStringLiteral("itm");
    old.address = QStringLiteral("192.0.2.10");
    BuildFiles(state.filePath(QStringLiteral("state"))).saveManaged(old);
    const QByteArray oldProfile = R"({"version":1,"name":"Osaka","server":"192.0.2.10","port":443})";
    tunnel.profile = oldProfile;
    secret->secret = userKey;

    auto builder = make();
    if (GetParam().kept) {
        builder->setKeep(true);
    }
    builder->begin();
    ASSERT_TRUE(QTest::qWaitFor([&] { return builder->screen() && builder->screen()->is(Kind::confirm); }, 20000))
        << screenText(*builder);
    EXPECT_EQ(builder->replacing(), oldID);
    EXPECT_EQ(builder->replacingKept(), GetParam().kept);
    builder->build();
    ASSERT_TRUE(waitForTheEnd(*builder)) << screenText(*builder);
    EXPECT_EQ(builder->screen(), std::nullopt) << screenText(*builder);

    ASSERT_EQ(hosts.size(), 1u);
    EXPECT_EQ(builder->managed()->instanceID, hosts.front()->instanceID);
    EXPECT_EQ(tunnel.activated, QList<QByteArray> { hosts.front()->profile() });
    EXPECT_TRUE(builder->replacedAt());
    EXPECT_EQ(builder->replacing(), std::nullopt);
    if (GetParam().kept) {
        // Given time to delete, nothing is.
        QTest::qWait(1000);
        EXPECT_TRUE(deletedInstances().isEmpty());
        EXPECT_FALSE(fake.instance(oldID).isEmpty());
    } else {
        EXPECT_TRUE(QTest::qWaitFor([&] { return deletedInstances() == QStringList { oldID }; }, 20000))
            << deletedInstances().join(QLatin1Char(' ')).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, EndToEndReplacementTest,
    ::testing::Values(ReplacementRow { "NotKept", false }, ReplacementRow { "Kept", true }),
    [](const auto& info) { return std::string(info.param.name); });
