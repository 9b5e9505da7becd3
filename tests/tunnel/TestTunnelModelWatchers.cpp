// The tunnel model's operations that forward to the watchers it owns: the protocol re-test,
// the WARP and other-VPN check, turning WARP off, and the Wi-Fi sign-in's wiring.
#include "tunnel/TunnelModel.h"

#include "fakes/FakeBrowser.h"
#include "fakes/FakeControlAPI.h"
#include "fakes/ManualClock.h"
#include "fakes/StandInServices.h"
#include "fakes/TunnelGraph.h"
#include "fakes/TunneldProcess.h"
#include "platform/OnceSlot.h"
#include "platform/Settings.h"
#include "provider/URLSessionTransport.h"
#include "support/TestFiles.h"
#include "tunnel/WiFiLogin.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Route sample the fixture's sampler returns for any command whose arguments contain "route": two
// default routes, the second on wg0 in table 51820. It is copied into the routes member, which a
// test can overwrite with "[]" to show that the other-VPN report clears.
const QString vpnRoutes = QStringLiteral(R"([{"dst":"default","dev":"eth0","flags":[]},
    {"dst":"default","dev":"wg0","table":"51820","flags":[]}])");
// Address sample returned for commands whose arguments contain "addr"; the wg0 entry carries the
// wireguard link kind beside a plain ethernet link.
const QString vpnAddresses = QStringLiteral(R"([{"ifname":"eth0","link_type":"ether","addr_info":[]},
    {"ifname":"wg0","link_type":"none","linkinfo":{"info_kind":"wireguard"},"addr_info":[]}])");

// Builds a TunnelModel over a temporary helper folder, a manual clock, a fake control API and a
// fake browser, and counts samples and captive probes. Tests change files and members first and
// then call makeModel, because the model reads the helper's state when it is built.
class ModelWatchers : public testing::Test
{
protected:
    // By default the model sees a running smart tunnel: server.json, desired "smart", status
    // "running smart since now", and the fake API's own secret in run/api-secret.
    void SetUp() override
    {
        ASSERT_TRUE(warpDir.isValid());
        // The variable points at this test's own warpDir; TearDown removes it again so it does not
        // outlive the fixture.
        qputenv("FAKE_WARP_DIR", warpDir.path().toUtf8());
        ASSERT_TRUE(TestFiles::write(
            helperDir + QStringLiteral("/server.json"), R"({"name":"Tokyo","server":"203.0.113.7","port":443})"));
        setDesired("smart\n");
        ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/run/status"), "running smart since now\n"));
        ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/run/api-secret"), api.secret().toUtf8()));
    }
    void TearDown() override { qunsetenv("FAKE_WARP_DIR"); }

    // An ASSERT inside a void helper returns only from the helper, so a caller goes on after a
    // failed write; gtest still marks the test failed.
    void setDesired(const QByteArray& word)
    {
        ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/state/desired"), word));
    }
    // Writes warpDir/status; tests use it to choose what WARP reports, e.g. "Status update:
    // Connecting" counts as running.
    void setWarp(const QByteArray& status) { ASSERT_TRUE(TestFiles::write(warpDir.filePath("status"), status)); }

    // The runner counts every call in samples and answers by its arguments: "route" gives routes,
    // "addr" gives vpnAddresses, anything else a line naming the "Home office" wireguard
    // connection as activated.
    NetworkSampler sampler()
    {
        return NetworkSampler(
            [this](QString, QStringList arguments, CancelToken) -> QCoro::Task<QString> {
                ++samples;
                // With gate set, every sample parks here until the test offers a value; the local
                // copy of the shared pointer keeps the slot alive across the suspension even if
                // gate is reset.
                if (gate) {
                    const auto slot = gate;
                    co_await slot->wait();
                }
                // Checked before "addr", so arguments holding both words get the routes.
                if (arguments.contains(QLatin1String("route"))) {
                    co_return QString(routes);
                }
                if (arguments.contains(QLatin1String("addr"))) {
                    co_return vpnAddresses;
                }
                co_return QStringLiteral("Home office:wireguard:activated\n");
            },
            NetworkSampler::Tools {});
    }

    // Each call builds fresh watchers and a new model over the same files, settings and clock, so
    // a test can build two models in turn and compare how each reads the stored state.
    std::unique_ptr<TunnelModel> makeModel()
    {
        const HelperPaths paths(helperDir, stateDir);
        TunnelWatchers watchers;
        // Health checks go to the fake API's base and probe page plus a fixed test URL, through
        // the fixture's shared transport.
        watchers.health = std::make_unique<HealthCheck>(transport, clock, paths,
            HealthCheck::Addresses { api.base(), api.probePage(), QUrl(QStringLiteral("https://test.example/")) });
        const QString cli = TunneldProcess::fakesBin() + QStringLiteral("/warp-cli");
        watchers.network = std::make_unique<NetworkCheck>(Warp(cli, clock), sampler(), clock);
        // The captive probe always answers loginNeeded and counts each run, so the sign-in reaches
        // Needed as soon as the model probes.
        watchers.captiveProbe = [this](CancelToken) -> QCoro::Task<CaptivePortal::Result> {
            ++captiveProbes;
            co_return CaptivePortal::Result::loginNeeded;
        };
        // The model gets only a pointer; the browser is a fixture member and so outlives the model
        // that the test body holds.
        watchers.browser = &browser;
        watchers.loginPage = QUrl(QStringLiteral("http://portal.test/hotspot-detect.html"));
        return std::make_unique<TunnelModel>(
            graph.services(settings, clock, paths, standIns.services(), std::move(watchers)));
    }

    // One network check to its end.
    void refresh(TunnelModel& model)
    {
        // Fails unless the check is under way right after refreshWarp returns, then waits up to 10
        // s for it to end; tests with demo mode or a held gate call refreshWarp directly for that
        // reason.
        model.refreshWarp();
        ASSERT_TRUE(model.refreshingNetwork());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.refreshingNetwork(); }, 10000));
    }

    TunnelGraph graph;
    QTemporaryDir dir;
    QTemporaryDir warpDir;
    // helperDir, stateDir and settings derive from dir, which works only because dir is declared
    // above them and members initialise in declaration order.
    QString helperDir = dir.filePath(QStringLiteral("helper"));
    QString stateDir = dir.filePath(QStringLiteral("state"));
    Settings settings { dir.filePath(QStringLiteral("Skerrow.ini")) };
    StandInServices standIns { dir.path() };
    ManualClock clock;
    FakeControlAPI api;
    std::shared_ptr<URLSessionTransport> transport = std::make_shared<URLSessionTransport>();
    // Starts as vpnRoutes; the sampler reads it at each call, so a change takes effect on the next
    // check.
    QString routes = vpnRoutes;
    int samples = 0;
    // Null by default so samples run straight through; a test creates it to hold them.
    std::shared_ptr<OnceSlot<bool>> gate;
    int captiveProbes = 0;
    FakeBrowser browser;
};

} // namespace

// The re-test raises busy at once and lowers it at the end, so the spy sees exactly two changes,
// and the fake API receives one delay request for the proxy group.
TEST_F(ModelWatchers, SwitchingToTheFastestProtocolRetestsWhileBusy)
{
    const auto model = makeModel();
    QSignalSpy busy(model.get(), &TunnelModel::busyChanged);
    model->switchToFastestProtocol();
    EXPECT_TRUE(model->busy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->busy(); }, 10000));
    EXPECT_EQ(busy.count(), 2);
    EXPECT_EQ(api.count(QStringLiteral("/group/proxy/delay")), 1);
}

// With the helper reporting stopped, the re-test finishes without any request to the API and
// without recording a health check.
TEST_F(ModelWatchers, SwitchingToTheFastestProtocolWithTheTunnelStoppedSendsNothing)
{
    ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/run/status"), "stopped\n"));
    const auto model = makeModel();
    model->switchToFastestProtocol();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->busy(); }, 10000));
    EXPECT_TRUE(api.requests().isEmpty());
    EXPECT_EQ(model->healthTick().lastCheck(), std::nullopt);
}

// The first check leaves otherVPN empty; the second, with the same samples, reports "Home office";
// once the routes sample is empty the next check clears it again.
TEST_F(ModelWatchers, AnotherVPNShowsFromTheSecondCheck)
{
    const auto model = makeModel();
    refresh(*model);
    EXPECT_FALSE(model->warpRunning());
    EXPECT_EQ(model->otherVPN(), std::nullopt);
    refresh(*model);
    EXPECT_EQ(model->otherVPN(), OtherVPN { QStringLiteral("Home office") });
    routes = QStringLiteral("[]");
    refresh(*model);
    EXPECT_EQ(model->otherVPN(), std::nullopt);
}

// While WARP reports Connecting the check publishes warpRunning and takes no sample. Then, with
// the gate held, WARP's Disconnected answer is visible before the sample ends, and a refreshWarp
// during the running check starts no second sample.
TEST_F(ModelWatchers, ChecksNeverOverlapAndWarpIsPublishedBeforeTheSample)
{
    const auto model = makeModel();
    setWarp("Status update: Connecting\n");
    refresh(*model);
    EXPECT_TRUE(model->warpRunning());
    EXPECT_EQ(samples, 0);

    setWarp("Status update: Disconnected\n");
    gate = OnceSlot<bool>::make();
    model->refreshWarp();
    ASSERT_TRUE(QTest::qWaitFor([&] { return samples == 1; }, 10000));
    EXPECT_FALSE(model->warpRunning()) << "published as soon as WARP answered";
    model->refreshWarp();
    ManualClock::settle();
    EXPECT_EQ(samples, 1) << "no second check while one runs";
    // Releasing the gate lets the held sample finish; the test waits for the check to end before
    // the model is destroyed.
    gate->offer(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->refreshingNetwork(); }, 10000));
}

// In demo mode refreshWarp starts nothing: no check, no sample, and no calls file appears in
// warpDir.
TEST_F(ModelWatchers, ADemonstrationRunsNoCheck)
{
    const auto model = makeModel();
    model->setDemo(true);
    model->refreshWarp();
    EXPECT_FALSE(model->refreshingNetwork());
    ManualClock::settle();
    EXPECT_EQ(samples, 0);
    EXPECT_FALSE(QFile::exists(warpDir.filePath(QStringLiteral("calls"))));
}

// after-disconnect makes WARP report Connected again after it is told to disconnect. The model
// stays busy across a 2 s wait on the manual clock, then reports the auto-connect error while
// health failures stay 0 and no health check is recorded.
TEST_F(ModelWatchers, WarpTurningItselfBackOnIsReported)
{
    setWarp("Status update: Connected\n");
    ASSERT_TRUE(TestFiles::write(warpDir.filePath("after-disconnect"), "Status update: Connected\n"));
    const auto model = makeModel();
    refresh(*model);
    ASSERT_TRUE(model->warpRunning());
    model->disconnectWarp();
    EXPECT_TRUE(model->busy());
    // The disconnect waits on the manual clock; nothing goes on until the test sees the 2000 ms
    // sleep pending and advances past it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.sleepsFor(2000ms); }, 10000));
    clock.advance(2s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->busy(); }, 10000));
    EXPECT_TRUE(model->warpRunning());
    EXPECT_EQ(model->lastError(),
        QStringLiteral("WARP turned itself back on. Quit Cloudflare WARP or turn off its auto-connect."));
    EXPECT_EQ(model->healthTick().failures(), 0);
    EXPECT_EQ(model->healthTick().lastCheck(), std::nullopt);
}

// Without an after-disconnect answer WARP stays off after the same 2 s wait, so warpRunning drops
// and no error is set.
TEST_F(ModelWatchers, WarpThatGoesAwayClearsTheBlock)
{
    setWarp("Status update: Connected\n");
    const auto model = makeModel();
    refresh(*model);
    model->disconnectWarp();
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.sleepsFor(2000ms); }, 10000));
    clock.advance(2s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->busy(); }, 10000));
    EXPECT_FALSE(model->warpRunning());
    EXPECT_EQ(model->lastError(), std::nullopt);
}

// A stored pause shows as Paused only while desired is off; a model built with desired smart shows
// None, and building it does not rewrite the stored flag.
TEST_F(ModelWatchers, ASignInPauseOfAnEarlierRunShowsWhileTheTunnelIsOff)
{
    settings.setBoolean(TunnelModel::wifiPausedKey, true);
    setDesired("off\n");
    EXPECT_EQ(makeModel()->wifiLogin().state(), WiFiLoginState::Paused);
    setDesired("smart\n");
    EXPECT_EQ(makeModel()->wifiLogin().state(), WiFiLoginState::None);
    EXPECT_TRUE(settings.boolean(TunnelModel::wifiPausedKey)) << "left as it was";
}

TEST_F(ModelWatchers, TheSignInSwitchesTheTunnelThroughTheModel)
{
    const auto model = makeModel();
    QSignalSpy changed(model.get(), &TunnelModel::changed);
    // The returned value is held in a local for the rest of the test rather than dropped.
    auto failing = model->wifiLogin().tunnelFailing();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->wifiLogin().state() == WiFiLoginState::Needed; }, 10000));
    EXPECT_EQ(captiveProbes, 1);
    EXPECT_GE(changed.count(), 1) << "the sign-in's changes are the model's";
    // Signing in turns the tunnel off through the model: desired becomes "off\n" and the pause is
    // stored in settings.
    model->wifiLogin().signIn();
    EXPECT_FALSE(model->isOn());
    EXPECT_EQ(TestFiles::read(helperDir + QStringLiteral("/state/desired")), "off\n");
    EXPECT_TRUE(settings.boolean(TunnelModel::wifiPausedKey));
    // The helper reports the tunnel stopped; the page opens.
    ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/run/status"), "stopped\n"));
    // Once the helper reports stopped, the sign-in waits 500 ms on the manual clock before opening
    // loginPage in the browser.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.sleepsFor(500ms); }, 10000));
    clock.advance(500ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.opened().size() == 1; }, 10000));
    EXPECT_EQ(browser.opened().first(), QUrl(QStringLiteral("http://portal.test/hotspot-detect.html")));
    // The user switches the tunnel on by hand: the sign-in ends.
    model->setOn(true);
    EXPECT_EQ(model->wifiLogin().state(), WiFiLoginState::None);
    EXPECT_FALSE(settings.boolean(TunnelModel::wifiPausedKey));
}

// preview sets the shown sign-in state directly, here Waiting, without any probe.
TEST_F(ModelWatchers, APreviewShowsTheSignInState)
{
    const auto model = makeModel();
    model->preview(Phase::off(), std::nullopt, false, RouteMode::Smart, false, std::nullopt, WiFiLoginState::Waiting);
    EXPECT_EQ(model->wifiLogin().state(), WiFiLoginState::Waiting);
}
