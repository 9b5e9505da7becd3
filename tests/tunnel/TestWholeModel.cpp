// The whole tunnel model, made the way the application makes it (TunnelGraph), over temporary
// folders and loopback peers, on the manual clock: what it does at start, the loops it runs for
// its whole life and their end with it; and, with the helper installed by its own scripts and
// running for real in the foreground, a model that follows the helper through switching, mode
// changes, failed probes and a silent server, and that completes a saved build the builder hands
// it after a relaunch.
#include "tunnel/TunnelModel.h"

#include "HelperModelFixture.h"
#include "builder/BuildFiles.h"
#include "builder/ServerBuilder.h"
#include "builder/TestStage.h"
#include "fakes/FakeControlAPI.h"
#include "fakes/FakeSSHRunner.h"
#include "fakes/FakeSecretStore.h"
#include "fakes/FakeVultrAPI.h"
#include "fakes/ManualClock.h"
#include "fakes/SampleProfile.h"
#include "fakes/StandInServices.h"
#include "fakes/TunnelGraph.h"
#include "fakes/TunneldProcess.h"
#include "platform/Settings.h"
#include "provider/URLSessionTransport.h"
#include "support/RunTask.h"
#include "support/TestFiles.h"
#include "tunnel/HealthCheck.h"
#include "tunnel/NetworkCheck.h"
#include "tunnel/Notifier.h"
#include "tunnel/SilentServerNotice.h"
#include "tunnel/Warp.h"

#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QString providerKey = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");

class CountingNotifier : public Notifier
{
public:
    QCoro::Task<> postNow(QString, QString, QString) override
    {
        ++posts;
        co_return;
    }
    int posts = 0;
};

// --- Start, loops and end, over helper files the test writes ---

class WholeModel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestFiles::write(
            helperDir + QStringLiteral("/server.json"), R"({"name":"Tokyo","server":"203.0.113.7","port":443})"));
        ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/state/desired"), "global\n"));
        ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/run/status"), "running global since now\n"));
        ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/run/api-secret"), api.secret().toUtf8()));
        api.setNow(QStringLiteral("hysteria2"));

        // A server of an earlier build still waits to be deleted at the provider.
        BuildFiles(stateDir).addPendingDelete(leftOver);
        FakeVultrAPI::Instance instance;
        instance.record.id = leftOver;
        graph.vultr->instanceList = { instance };
        graph.secret->secret = providerKey;
    }

    std::unique_ptr<TunnelModel> makeModel()
    {
        const HelperPaths paths(helperDir, stateDir);
        TunnelWatchers watchers;
        watchers.health = std::make_unique<HealthCheck>(
            transport, clock, paths, HealthCheck::Addresses { api.base(), api.probePage(), api.probePage() });
        // No WARP on this machine, and the routes of a plain wired network: nothing blocks.
        const NetworkSampler sampler(
            [this](QString, QStringList arguments, CancelToken) -> QCoro::Task<QString> {
                if (arguments.contains(QLatin1String("route"))) {
                    ++networkChecks;
                    co_return QStringLiteral(R"([{"dst":"default","dev":"eth0","flags":[]}])");
                }
                if (arguments.contains(QLatin1String("addr"))) {
                    co_return QStringLiteral(R"([{"ifname":"eth0","link_type":"ether","addr_info":[]}])");
                }
                co_return QString();
            },
            NetworkSampler::Tools {});
        watchers.network
            = std::make_unique<NetworkCheck>(Warp(dir.filePath(QStringLiteral("no-warp-cli")), clock), sampler, clock);
        return std::make_unique<TunnelModel>(
            graph.services(settings, clock, paths, standIns.services(), std::move(watchers)));
    }

    [[nodiscard]] QStringList deleted() const
    {
        QStringList ids;
        for (const auto& call : graph.vultr->callsOf(QStringLiteral("deleteInstance"))) {
            ids.append(call.argument);
        }
        return ids;
    }

    QTemporaryDir dir;
    QString helperDir = dir.filePath(QStringLiteral("helper"));
    QString stateDir = dir.filePath(QStringLiteral("state"));
    QString leftOver = QStringLiteral("inst-left-over");
    Settings settings { dir.filePath(QStringLiteral("Skerrow.ini")) };
    StandInServices standIns { dir.path() };
    ManualClock clock;
    FakeControlAPI api;
    std::shared_ptr<URLSessionTransport> transport = std::make_shared<URLSessionTransport>();
    TunnelGraph graph;
    int networkChecks = 0;
};

TEST_F(WholeModel, StartsFromTheHelperFilesRunsItsLoopsOnTheClockAndStopsThemWithTheModel)
{
    auto model = makeModel();
    QSignalSpy ticks(const_cast<HealthTick*>(&model->healthTick()), &HealthTick::ticked);

    // Construction loads what the helper was last told and waits for nothing.
    EXPECT_EQ(model->server(), (ServerInfo { QStringLiteral("Tokyo"), QStringLiteral("203.0.113.7"), 443 }));
    EXPECT_TRUE(model->isOn());
    EXPECT_EQ(model->mode(), RouteMode::Global);
    EXPECT_EQ(model->phase(), Phase::starting());
    EXPECT_FALSE(model->interviewing());
    EXPECT_EQ(api.count(QStringLiteral("/generate_204")), 0);
    EXPECT_EQ(networkChecks, 0);
    EXPECT_TRUE(graph.vultr->calls.isEmpty());

    // Once the event loop runs: the first tick probes the running tunnel and the first network
    // check looks at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->phase().is(Phase::Kind::Connected); }, 10000))
        << model->phase().text().toStdString();
    EXPECT_EQ(model->phase().via(), QStringLiteral("hysteria2"));
    EXPECT_EQ(networkChecks, 1);
    EXPECT_EQ(model->otherVPN(), std::nullopt);

    // The network check comes every 5 s, the tick every second.
    clock.advance(4s);
    EXPECT_EQ(networkChecks, 1);
    const qsizetype ticked = ticks.size();
    EXPECT_GE(ticked, 4);
    clock.advance(1s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return networkChecks == 2; }, 10000));
    clock.advance(TunnelModel::networkCheckEvery);
    ASSERT_TRUE(QTest::qWaitFor([&] { return networkChecks == 3; }, 10000));
    EXPECT_GT(ticks.size(), ticked);

    // The pending deletions are retried an hour after the start, not before.
    const auto sinceStart = std::chrono::duration_cast<std::chrono::milliseconds>(clock.monotonic());
    clock.advance(TunnelModel::deletionRetryEvery - sinceStart - 1s);
    EXPECT_EQ(deleted(), QStringList());
    clock.advance(1s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return deleted() == QStringList { leftOver }; }, 10000))
        << graph.vultr->operations().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return BuildFiles(stateDir).pendingDeletes().isEmpty(); }, 10000));
    EXPECT_GT(networkChecks, 700);

    // Between two passes only the three loops wait on the clock: the tick (for a second after its
    // last pass, so no probe is on its way), the network check and the deletions.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.sleepers() == 3 && clock.sleepsFor(HealthTick::pause); }, 10000))
        << clock.sleepers();

    // The model's end ends every loop: nothing sleeps on, and later time asks nobody anything.
    const QPointer<ServerBuilder> builder(&model->builder());
    const qsizetype requests = api.requests().size();
    const int checks = networkChecks;
    const qsizetype providerCalls = graph.vultr->calls.size();
    model.reset();
    ManualClock::settle();
    EXPECT_TRUE(builder.isNull());
    EXPECT_EQ(clock.sleepers(), 0);
    clock.advance(2h);
    ManualClock::settle();
    EXPECT_EQ(api.requests().size(), requests);
    EXPECT_EQ(networkChecks, checks);
    EXPECT_EQ(graph.vultr->calls.size(), providerCalls);
}

// --- With the helper installed by its scripts and running in the foreground ---

// The model made like the application's, whose control API client talks to the stand-in
// sing-box the helper starts (with the secret the helper made) and whose probe page is a
// loopback page the test can make fail; whether the internet outside the tunnel works is the
// test's to say.
class ModelWithRunningHelper : public HelperModelFixture
{
protected:
    void SetUp() override
    {
        HelperModelFixture::SetUp();
        if (IsSkipped()) {
            return;
        }
        graph.secret->secret = providerKey;
    }

    void makeWatchedModel()
    {
        const HelperPaths paths(helperDir, stateDir, legacyHelperDir, legacyStateDir);
        TunnelWatchers watchers;
        const QUrl controlAPI(QStringLiteral("http://") + helper.apiAddress());
        watchers.health = std::make_unique<HealthCheck>(
            transport, clock, paths, HealthCheck::Addresses { controlAPI, page.probePage(), page.probePage() });
        watchers.notices = notifier;
        watchers.outsideCheck = [this](CancelToken) -> QCoro::Task<bool> { co_return internetWorks; };
        auto services = graph.services(settings, clock, paths,
            TunnelServices { *admin, loginItem, dialogs, clipboard, resources, userName }, std::move(watchers));
        // The new server answers on its port (the address itself is never dialled).
        services.builder.reach = [](QString, CancelToken) -> QCoro::Task<bool> { co_return true; };
        model = std::make_unique<TunnelModel>(std::move(services));
        ticks = std::make_unique<QSignalSpy>(const_cast<HealthTick*>(&model->healthTick()), &HealthTick::ticked);
    }

    // What systemd does after the install: runs the installed helper.
    void startHelper()
    {
        ASSERT_TRUE(helper.start());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !helper.status().isEmpty(); }, 15000))
            << helper.output().toStdString();
    }

    // Waits, in real time, until the helper has done what it was last told: a tunnel running in
    // the model's mode, or stopped.
    [[nodiscard]] bool helperSettled() const
    {
        return QTest::qWaitFor(
            [&] {
                const HelperStatus status = model->helperStatus();
                // The line feed belongs to the word: only spaces separate the fields.
                return model->isOn() ? status.runningIn(model->mode())
                                     : status.word.startsWith(QLatin1String("stopped"));
            },
            15000);
    }

    // One second of the model's time, once the helper has caught up, and the tick that follows.
    void nextTick()
    {
        ASSERT_TRUE(helperSettled()) << helper.output().toStdString();
        const qsizetype before = ticks->size();
        clock.advance(1s);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ticks->size() > before; }, 15000));
    }

    // Ticks until `done` holds; false after `limit` ticks.
    template <typename Done> bool tickUntil(Done done, int limit = 40)
    {
        for (int i = 0; i < limit && !done(); ++i) {
            nextTick();
            if (::testing::Test::HasFatalFailure()) {
                return false;
            }
        }
        return done();
    }

    [[nodiscard]] bool connected() const { return model->phase().is(Phase::Kind::Connected); }
    [[nodiscard]] int probes() const { return page.count(QStringLiteral("/generate_204")); }
    [[nodiscard]] int retests() const
    {
        const QString sent = QString::fromUtf8(TestFiles::read(helper.recordFile(QStringLiteral("requests"))));
        return static_cast<int>(sent.count(QStringLiteral("/group/proxy/delay?")));
    }
    [[nodiscard]] QByteArray desired() const { return TestFiles::read(helperDir + QStringLiteral("/state/desired")); }

    void install(bool turnOn)
    {
        runTask([&] { return model->installProfile(SampleProfile::json(), TunnelModel::installPrompt, turnOn); });
    }

    TunneldProcess helper { helperDir, [this] {
                               TunneldProcess::Options options;
                               options.script = helperDir + QStringLiteral("/bin/tunneld.sh");
                               return options;
                           }() };
    FakeControlAPI page;
    std::shared_ptr<URLSessionTransport> transport = std::make_shared<URLSessionTransport>();
    std::shared_ptr<CountingNotifier> notifier = std::make_shared<CountingNotifier>();
    bool internetWorks = false;
    std::unique_ptr<TunnelModel> model;
    std::unique_ptr<QSignalSpy> ticks;
};

TEST_F(ModelWithRunningHelper, FollowsTheHelperThroughOnAModeSwitchAndOff)
{
    makeWatchedModel();
    install(false);
    startHelper();
    EXPECT_EQ(model->phase(), Phase::off());
    for (int i = 0; i < 3; ++i) {
        nextTick();
    }
    EXPECT_EQ(probes(), 0) << "a tunnel switched off is not probed";

    model->setOn(true);
    EXPECT_EQ(desired(), "smart\n");
    EXPECT_EQ(model->phase(), Phase::starting());
    ASSERT_TRUE(tickUntil([&] { return connected(); })) << model->phase().text().toStdString();
    EXPECT_EQ(model->phase().via(), QStringLiteral("reality"));
    EXPECT_EQ(model->connectedSince(), clock.now());
    EXPECT_EQ(helper.singBoxStarts(), 1);

    // A mode switch restarts the tunnel in the new mode; the model shows it starting until the
    // helper reports that mode, then connected again.
    model->setMode(RouteMode::Global);
    EXPECT_EQ(desired(), "global\n");
    EXPECT_EQ(model->phase(), Phase::starting());
    ASSERT_TRUE(tickUntil([&] { return connected(); })) << model->phase().text().toStdString();
    EXPECT_TRUE(model->helperStatus().runningIn(RouteMode::Global));
    EXPECT_EQ(helper.singBoxStarts(), 2);

    model->setOn(false);
    EXPECT_EQ(desired(), "off\n");
    EXPECT_EQ(model->phase(), Phase::off());
    EXPECT_EQ(model->connectedSince(), std::nullopt);
    ASSERT_TRUE(helperSettled()) << helper.output().toStdString();
    const int probed = probes();
    for (int i = 0; i < 20; ++i) {
        nextTick();
    }
    EXPECT_EQ(probes(), probed);
    EXPECT_EQ(model->phase(), Phase::off());
    EXPECT_EQ(helper.stop(), 0);
}

TEST_F(ModelWithRunningHelper, RestartsTheHelperAfterThreeFailedProbesAndTurnsOffForASilentServer)
{
    makeWatchedModel();
    install(true);
    startHelper();
    ASSERT_TRUE(tickUntil([&] { return connected(); })) << model->phase().text().toStdString();

    // The probe page stops answering while the internet outside is down: each failure re-tests
    // the protocols through the helper's proxy, the third asks the helper to restart instead.
    page.script(QStringLiteral("/generate_204"), FakeControlAPI::Reply::withStatus(503));
    ASSERT_TRUE(tickUntil([&] { return model->healthTick().failures() == 1; }));
    EXPECT_EQ(model->phase(), Phase::reconnecting());
    EXPECT_EQ(retests(), 1);
    nextTick();
    EXPECT_EQ(model->healthTick().failures(), 2);
    EXPECT_EQ(retests(), 2);
    nextTick();
    EXPECT_EQ(model->healthTick().failures(), 0);
    EXPECT_EQ(retests(), 2);
    EXPECT_EQ(model->connectedSince(), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return helper.singBoxStarts() == 2; }, 15000)) << helper.output().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(model->paths().restart()); }, 15000))
        << "the helper takes the request";
    EXPECT_TRUE(model->isOn());

    // The restarted tunnel works again.
    page.script(QStringLiteral("/generate_204"), FakeControlAPI::Reply {});
    ASSERT_TRUE(tickUntil([&] { return connected(); })) << model->phase().text().toStdString();
    EXPECT_EQ(model->phase().via(), QStringLiteral("reality"));

    // Now the server goes silent while the internet outside works: after a minute the model
    // switches off, the helper stops, and the user is told once.
    internetWorks = true;
    page.script(QStringLiteral("/generate_204"), FakeControlAPI::Reply::withStatus(503));
    ASSERT_TRUE(tickUntil([&] { return !model->isOn(); }, 150)) << model->phase().text().toStdString();
    EXPECT_EQ(model->phase(), Phase::turnedOff());
    EXPECT_EQ(desired(), "off\n");
    EXPECT_EQ(settings.string(SilentServerNotice::markerKey), QStringLiteral("203.0.113.7:443"));
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("stopped"))) << helper.output().toStdString();
    ManualClock::settle();
    EXPECT_EQ(notifier->posts, 1);
    EXPECT_EQ(helper.stop(), 0);
}

TEST_F(ModelWithRunningHelper, CompletesABuildSavedAtItsTestStageThroughTheHelper)
{
    // The application was closed while its new server was being tested; the server holds the
    // profile the installer left.
    BuildJob saved;
    saved.region = *Region::named(QStringLiteral("nrt"), BuildInfo::bundled());
    saved.stage = BuildStage::test;
    saved.stageStarted = clock.now();
    saved.instanceID = QStringLiteral("inst-new");
    saved.ip = QStringLiteral("203.0.113.7");
    BuildFiles(stateDir).saveJob(saved);
    graph.ssh->setDefault(TestStage::readCommand, SSHResult::output(QString::fromUtf8(SampleProfile::json())));

    makeWatchedModel();
    EXPECT_EQ(model->phase(), Phase::needsProfile());
    EXPECT_EQ(model->builder().job(), std::nullopt) << "the saved build waits for the launch's resume";
    model->builder().resume();
    ASSERT_TRUE(model->builder().job().has_value());
    EXPECT_EQ(model->builder().job()->stage, BuildStage::test);
    ASSERT_TRUE(model->builder().screen().has_value());
    EXPECT_TRUE(model->builder().screen()->is(SetupScreen::Kind::building));

    // The test stage reads the profile from the server and has the model install it behind the
    // administrator prompt and switch the tunnel on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->isOn() && !model->busy(); }, 30000))
        << model->lastError().value_or(QString()).toStdString();
    EXPECT_EQ(pkexec.calls().size(), 1);
    EXPECT_EQ(model->server(), (ServerInfo { QStringLiteral("Tokyo"), QStringLiteral("203.0.113.7"), 443 }));
    EXPECT_EQ(copy(), SampleProfile::json());
    EXPECT_EQ(graph.ssh->runs, (QList<FakeSSHRunner::Run> { { TestStage::readCommand, *saved.ip } }));
    EXPECT_TRUE(model->builder().job().has_value()) << "the build waits for the connection";

    // The helper starts; the model's own tick finds the tunnel working, and the build ends.
    startHelper();
    ASSERT_TRUE(tickUntil([&] { return !model->builder().job().has_value(); })) << model->phase().text().toStdString();
    EXPECT_TRUE(connected());
    ASSERT_TRUE(model->builder().managed().has_value());
    EXPECT_EQ(model->builder().managed()->instanceID, QStringLiteral("inst-new"));
    EXPECT_EQ(model->builder().managed()->address, saved.ip);
    EXPECT_EQ(model->builder().screen(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(stateDir + QStringLiteral("/build.json")));
    EXPECT_TRUE(graph.vultr->callsOf(QStringLiteral("deleteInstance")).isEmpty()) << "the new server is the user's now";
    EXPECT_EQ(helper.stop(), 0);
}

} // namespace
