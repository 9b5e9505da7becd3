// The health tick inside a tunnel model made like the application makes it, on the manual clock:
// the helper's files are the test's, the control API and the probe page are the stand-in on
// loopback, and whether the internet outside the tunnel works is the test's to say.
#include "tunnel/HealthTick.h"

#include "fakes/FakeControlAPI.h"
#include "fakes/ManualClock.h"
#include "fakes/PreviewState.h"
#include "fakes/StandInServices.h"
#include "fakes/TunnelGraph.h"
#include "platform/Settings.h"
#include "platform/WakeSource.h"
#include "provider/URLSessionTransport.h"
#include "support/TestFiles.h"
#include "tunnel/HealthCheck.h"
#include "tunnel/Notifier.h"
#include "tunnel/SilentServerNotice.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Counts the notices that are posted. The silent-server test expects exactly one, and the test
// without internet expects none.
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

class HealthTickTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestFiles::write(
            helperDir + QStringLiteral("/server.json"), R"({"name":"Tokyo","server":"203.0.113.7","port":443})"));
        ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/state/desired"), "smart\n"));
        ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/run/api-secret"), api.secret().toUtf8()));
        setStatus("running smart since now\n");
        api.setNow(QStringLiteral("reality"));
    }

    void setStatus(const QByteArray& text)
    {
        ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/run/status"), text));
    }
    // A 503 on the probe path is a failed probe. answerProbes scripts a default reply, which
    // counts as a working one.
    void failProbes() { api.script(QStringLiteral("/generate_204"), FakeControlAPI::Reply::withStatus(503)); }
    void answerProbes() { api.script(QStringLiteral("/generate_204"), FakeControlAPI::Reply {}); }
    int probes() const { return api.count(QStringLiteral("/generate_204")); }
    // Each protocol re-test is one group delay request to the fake API.
    int retests() const { return api.count(QStringLiteral("/group/proxy/delay")); }
    bool restartRequested() const { return QFile::exists(helperDir + QStringLiteral("/state/restart")); }

    // outsideCheck stands in for the check of the internet outside the tunnel. It counts its calls
    // and answers internetWorks. Pass false when the first tick can't finish yet, as in the test
    // whose first probe is held.
    void makeModel(bool waitForFirstTick = true)
    {
        const HelperPaths paths(helperDir, stateDir);
        TunnelWatchers watchers;
        watchers.health = std::make_unique<HealthCheck>(
            transport, clock, paths, HealthCheck::Addresses { api.base(), api.probePage(), api.probePage() });
        watchers.notices = notifier;
        watchers.outsideCheck = [this](CancelToken) -> QCoro::Task<bool> {
            ++outsideChecks;
            co_return internetWorks;
        };
        auto services = graph.services(settings, clock, paths, standIns.services(), std::move(watchers));
        services.wake = &wake;
        model = std::make_unique<TunnelModel>(std::move(services));
        spy = std::make_unique<QSignalSpy>(const_cast<HealthTick*>(&model->healthTick()), &HealthTick::ticked);
        // The first tick runs as soon as the event loop is free.
        if (waitForFirstTick) {
            waitForTick();
        }
    }

    // Waits up to 10 s for a ticked signal newer than the last one seen, then records the count.
    // Each call therefore consumes exactly one further tick.
    void waitForTick()
    {
        const qsizetype before = seen;
        ASSERT_TRUE(QTest::qWaitFor([&] { return spy->size() > before; }, 10000));
        seen = spy->size();
    }

    // One second on: the next tick runs to its end.
    void nextTick()
    {
        clock.advance(1s);
        waitForTick();
    }

    QTemporaryDir dir;
    QString helperDir = dir.filePath(QStringLiteral("helper"));
    QString stateDir = dir.filePath(QStringLiteral("state"));
    Settings settings { dir.filePath(QStringLiteral("Skerrow.ini")) };
    StandInServices standIns { dir.path() };
    ManualClock clock;
    FakeControlAPI api;
    std::shared_ptr<URLSessionTransport> transport = std::make_shared<URLSessionTransport>();
    std::shared_ptr<CountingNotifier> notifier = std::make_shared<CountingNotifier>();
    bool internetWorks = false;
    int outsideChecks = 0;
    WakeSource wake;
    TunnelGraph graph;
    std::unique_ptr<TunnelModel> model;
    std::unique_ptr<QSignalSpy> spy;
    qsizetype seen = 0;
};

} // namespace

TEST_F(HealthTickTest, StartingBecomesConnectedWithLatencyAndProtocol)
{
    setStatus("starting\n");
    makeModel();
    EXPECT_EQ(model->phase(), Phase::starting());
    EXPECT_EQ(probes(), 0) << "nothing to probe while the helper starts";

    setStatus("running smart since now\n");
    // nextTick advances the clock by one second before the tick that connects. The connection's
    // start is therefore now + 1 s.
    const QDateTime connectedAt = clock.now().addSecs(1);
    nextTick();
    ASSERT_TRUE(model->phase().is(Phase::Kind::Connected)) << model->phase().text().toStdString();
    EXPECT_EQ(model->phase().via(), QStringLiteral("reality"));
    EXPECT_GE(model->phase().latencyMs(), 0);
    EXPECT_EQ(model->connectedSince(), connectedAt);
    EXPECT_EQ(probes(), 1);

    // Connected, the next probe comes 15 s after the last one; the start of the connection stays.
    for (int i = 0; i < 14; ++i) {
        nextTick();
    }
    EXPECT_EQ(probes(), 1);
    nextTick();
    EXPECT_EQ(probes(), 2);
    EXPECT_EQ(model->connectedSince(), connectedAt);
}

TEST_F(HealthTickTest, FailedProbesRetestTwiceThenAskForARestart)
{
    makeModel();
    ASSERT_TRUE(model->phase().is(Phase::Kind::Connected));
    failProbes();
    // The connected tunnel's next probe comes 15 ticks on, and that probe is the first to fail.
    for (int i = 0; i < 15; ++i) {
        nextTick();
    }
    // The first failure: reconnecting, a protocol re-test, and the next tick probes at once.
    EXPECT_EQ(model->phase(), Phase::reconnecting());
    EXPECT_EQ(model->healthTick().failures(), 1);
    EXPECT_EQ(retests(), 1);
    // No last check after a failure is what makes the next tick probe at once, instead of waiting
    // 15 s.
    EXPECT_EQ(model->healthTick().lastCheck(), std::nullopt);
    EXPECT_FALSE(restartRequested());

    nextTick();
    EXPECT_EQ(model->healthTick().failures(), 2);
    EXPECT_EQ(retests(), 2);

    // The third: the helper is asked to restart instead of another re-test.
    nextTick();
    EXPECT_EQ(model->phase(), Phase::reconnecting());
    EXPECT_EQ(model->healthTick().failures(), 0);
    EXPECT_EQ(retests(), 2);
    EXPECT_TRUE(restartRequested());
    EXPECT_EQ(model->connectedSince(), std::nullopt);

    // A working probe later connects again.
    answerProbes();
    // At most three ticks, so a tunnel that never reconnects fails the expectation below rather
    // than looping.
    for (int i = 0; i < 3 && !model->phase().is(Phase::Kind::Connected); ++i) {
        nextTick();
    }
    EXPECT_TRUE(model->phase().is(Phase::Kind::Connected));
    EXPECT_EQ(model->healthTick().failures(), 0);
}

TEST_F(HealthTickTest, ASilentServerWhileTheInternetWorksIsTurnedOffOnce)
{
    internetWorks = true;
    failProbes();
    makeModel();
    int ticks = 0;
    // 90 ticks bound the wait if the tunnel is never turned off. The window of 59 to 62 ticks
    // allows for where the first failed probe and the last tick fall.
    while (model->isOn() && ticks < 90) {
        nextTick();
        ++ticks;
    }
    EXPECT_FALSE(model->isOn());
    EXPECT_EQ(model->phase(), Phase::turnedOff());
    // A minute of silence, counted from the first failed probe.
    EXPECT_GE(ticks, 59);
    EXPECT_LE(ticks, 62);
    EXPECT_GT(outsideChecks, 0);
    // Turning off writes "off\n" to the desired file, which is the same file the helper reads.
    EXPECT_EQ(TestFiles::read(helperDir + QStringLiteral("/state/desired")), "off\n");
    EXPECT_EQ(settings.string(SilentServerNotice::markerKey), QStringLiteral("203.0.113.7:443"));
    // Off, the tick does nothing more.
    const int probed = probes();
    for (int i = 0; i < 5; ++i) {
        nextTick();
    }
    EXPECT_EQ(probes(), probed);
    // Lets the notice coroutine run to its end before the posts are counted.
    ManualClock::settle();
    EXPECT_EQ(notifier->posts, 1);
}

TEST_F(HealthTickTest, WithoutAWorkingInternetTheTunnelStaysOn)
{
    failProbes();
    makeModel();
    for (int i = 0; i < 75; ++i) {
        nextTick();
    }
    EXPECT_TRUE(model->isOn());
    EXPECT_EQ(model->phase(), Phase::reconnecting());
    EXPECT_EQ(notifier->posts, 0);
}

// The probe at the first tick is at t0, and the wake comes at t1. Ticks at t2 and t3 don't probe,
// while t4 (three seconds after the wake) or t5 does, well short of the connected 15 s.
TEST_F(HealthTickTest, AWakeProbesThreeSecondsLater)
{
    makeModel();
    ASSERT_TRUE(model->phase().is(Phase::Kind::Connected));
    nextTick();
    Q_EMIT wake.woke();
    nextTick();
    nextTick();
    EXPECT_EQ(probes(), 1) << "the network needs a moment after a wake";
    nextTick();
    nextTick();
    EXPECT_EQ(probes(), 2) << "well before the 15 s of a connected tunnel";
}

TEST_F(HealthTickTest, AResultOfAnOlderModeIsDropped)
{
    // A held reply keeps the first probe waiting until release(). The wait below makes sure the
    // probe is in flight before the mode changes.
    api.script(QStringLiteral("/generate_204"), FakeControlAPI::Reply::held());
    makeModel(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return api.held() == 1; }, 10000));
    // The first tick waits for its probe; the user switches mode meanwhile.
    model->setMode(RouteMode::Global);
    // Taken after the switch. The stale answer must neither connect the model nor move the
    // generation on.
    const qint64 generation = model->generation();
    api.script(QStringLiteral("/generate_204"), FakeControlAPI::Reply {});
    api.release();
    waitForTick();
    EXPECT_EQ(model->phase(), Phase::starting()) << "the answer was for the old mode";
    EXPECT_EQ(model->connectedSince(), std::nullopt);
    EXPECT_EQ(model->generation(), generation);

    // The helper still runs the old mode: starting, no probe, until it reports the new one.
    nextTick();
    // Still only the held probe: while the status names smart and global is wanted, the tick
    // doesn't probe.
    EXPECT_EQ(probes(), 1);
    EXPECT_EQ(model->phase(), Phase::starting());
    setStatus("running global since now\n");
    nextTick();
    EXPECT_TRUE(model->phase().is(Phase::Kind::Connected));
}

TEST_F(HealthTickTest, WarpBlocksWithoutReadingTheHelperAndLeavingRestarts)
{
    makeModel();
    ASSERT_TRUE(model->phase().is(Phase::Kind::Connected));
    // Sets the model's warp state directly. The tick must then block without reading the helper's
    // status.
    PreviewState::warp(*model, true);
    nextTick();
    EXPECT_EQ(model->phase(), Phase::blockedByWarp());
    EXPECT_EQ(model->connectedSince(), std::nullopt);
    PreviewState::warp(*model, false);
    nextTick();
    EXPECT_EQ(model->phase(), Phase::starting());
    // Leaving the block asks the helper to restart, so the phase goes back to starting. Because
    // the block left no last check, the next tick probes immediately.
    EXPECT_TRUE(restartRequested());
    const int probed = probes();
    nextTick();
    EXPECT_EQ(probes(), probed + 1) << "the first tick after the block probes at once";
}
