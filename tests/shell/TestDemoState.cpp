// The demonstration states over real models (the tunnel model, the builder with its in-memory
// provider, the interview and the hand-off receiver): each state's phase, server, cards, main
// slot and status-menu header; the launch arguments; and the two guards that keep a canned state
// canned: a network check that was under way drops its result, and a previewed key entry takes
// nothing from the clipboard.
#include "RiggedTunnel.h"

#include "builder/ServerBuilder.h"
#include "fakes/BuilderRig.h"
#include "fakes/FakeBrowser.h"
#include "fakes/ManualClock.h"
#include "fakes/StandInServices.h"
#include "fakes/TunnelGraph.h"
#include "fakes/TunneldProcess.h"
#include "handoff/MacHandoffFlow.h"
#include "interview/InterviewModel.h"
#include "platform/BuildInfo.h"
#include "platform/OnceSlot.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "shell/DemoState.h"
#include "shell/DemoStores.h"
#include "shell/LaunchArguments.h"
#include "shell/PanelView.h"
#include "shell/StatusMenu.h"
#include "shell/StatusMenuHeader.h"
#include "support/TestFiles.h"
#include "support/widgets/WidgetHarness.h"
#include "tunnel/TunnelModel.h"
#include "tunnel/WiFiLogin.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace WidgetHarness;
using Page = PanelView::Page;
using PhaseKind = Phase::Kind;
using ScreenKind = SetupScreen::Kind;

namespace {

// A rigged tunnel whose model is made as soon as the rig is, with direct pointers to the builder,
// interview and hand-off receiver that the model holds, plus a panel that is made only on request.
class DemoRig : public RiggedTunnel
{
public:
    DemoRig()
    {
        // This has to come first, because the three pointers below are taken from the model it
        // makes.
        makeTunnel();
        builder = &tunnel->builder();
        interview = &tunnel->interview();
        handoff = &tunnel->handoffIn();
    }

    ~DemoRig()
    {
        // The panel goes before the model, whose parts it was given.
        panel.reset();
        tunnel.reset();
    }

    void showPanel()
    {
        // The panel gets the model and its three parts, plus the rig's fake browser and build
        // identity.
        PanelModels models { tunnel.get(), builder, handoff, interview, nullptr, [] {}, &browser, &build };
        panel = std::make_unique<PanelView>(models);
        show(panel.get(), PanelView::width);
    }

    // The objects DemoState::apply puts its canned state into.
    DemoState::Targets targets() { return { *tunnel, builder, interview }; }

    FakeBrowser browser;
    BuildInfo build;
    // Owned by the tunnel model.
    ServerBuilder* builder = nullptr;
    InterviewModel* interview = nullptr;
    MacHandoffFlow* handoff = nullptr;
    std::unique_ptr<PanelView> panel;
};

// One named state with what it should show: the phase, whether a server is set, whether the tunnel
// is on, the visible card, the builder's screen, the panel page and the status-menu title.
struct DemoCase
{
    const char* state;
    PhaseKind phase;
    bool server;
    bool on;
    // The cards: "warp", "vpn", "wifi" or none.
    QString card;
    // Empty when the builder should have no setup screen.
    std::optional<ScreenKind> screen;
    Page page;
    QString title;
};

class DemoStates : public testing::TestWithParam<DemoCase>
{
};

} // namespace

TEST_P(DemoStates, ShowTheirPhaseCardsPageAndMenuHeader)
{
    const DemoCase& row = GetParam();
    DemoRig demo;
    // The state is applied before the panel exists, so the panel is built over it. settle() then
    // lets queued updates run.
    DemoState::apply(QString::fromLatin1(row.state), demo.targets(), demo.clock);
    demo.showPanel();
    settle();

    TunnelModel& model = *demo.tunnel;
    // Every state, the empty name included, leaves the model in demonstration mode.
    EXPECT_TRUE(model.demo());
    EXPECT_EQ(model.phase().kind(), row.phase);
    EXPECT_EQ(model.server().has_value(), row.server);
    if (row.server) {
        EXPECT_EQ(*model.server(), DemoState::sampleServer());
    }
    EXPECT_EQ(model.isOn(), row.on);
    // No state changes the route mode from Smart.
    EXPECT_EQ(model.mode(), RouteMode::Smart);

    // A card counts as shown only if it exists and is visible within the panel.
    const auto shown = [&demo](const char* name) {
        auto* widget = demo.panel->findChild<QWidget*>(QString::fromLatin1(name));
        return widget && widget->isVisibleTo(demo.panel.get());
    };
    // Each card is checked both ways, so a state shows exactly its own card or none.
    EXPECT_EQ(shown("warpWarning"), row.card == QLatin1String("warp"));
    EXPECT_EQ(shown("otherVPNWarning"), row.card == QLatin1String("vpn"));
    EXPECT_EQ(shown("wifiLoginCard"), row.card == QLatin1String("wifi"));

    const auto& screen = demo.builder->screen();
    // The screen is turned into an optional kind so that "no screen" compares equal to an empty
    // expectation.
    EXPECT_EQ(screen ? std::optional<ScreenKind>(screen->kind()) : std::nullopt, row.screen);
    EXPECT_EQ(demo.panel->page(), row.page) << PanelView::pageName(demo.panel->page()).toStdString();

    // The menu is built over the same model and clock. "74 ms" in the titles is the canned
    // latency, as in Phase::connected(74, ...) below.
    StatusMenu menu(model, demo.clock, QStringLiteral("Skerrow"));
    menu.build();
    EXPECT_EQ(menu.header()->title(), row.title);
}

INSTANTIATE_TEST_SUITE_P(Named, DemoStates,
    testing::Values(
        DemoCase { "warp", PhaseKind::BlockedByWarp, true, true, "warp", {}, Page::Status, "Blocked by WARP" },
        DemoCase { "vpn", PhaseKind::BlockedByVPN, true, true, "vpn", {}, Page::Status, "Blocked by ExpressVPN" },
        DemoCase { "wifi-login-waiting", PhaseKind::Off, true, false, "wifi", {}, Page::Status, "Off" },
        DemoCase { "wifi-login-paused", PhaseKind::Off, true, false, "wifi", {}, Page::Status, "Off" },
        DemoCase { "off", PhaseKind::Off, true, false, {}, {}, Page::Status, "Off" },
        DemoCase { "starting", PhaseKind::Starting, true, true, {}, {}, Page::Status, "Connecting…" },
        DemoCase {
            "reconnecting-wifi", PhaseKind::Reconnecting, true, true, "wifi", {}, Page::Status, "Reconnecting…" },
        DemoCase { "turned-off", PhaseKind::TurnedOff, true, false, {}, {}, Page::Status, "Turned Off" },
        DemoCase {
            "setup-connect", PhaseKind::NeedsProfile, false, false, {}, ScreenKind::connect, Page::Setup, "No Server" },
        DemoCase { "setup-building", PhaseKind::NeedsProfile, false, false, {}, ScreenKind::building, Page::Setup,
            "No Server" },
        DemoCase {
            "setup-problem", PhaseKind::NeedsProfile, false, false, {}, ScreenKind::problem, Page::Setup, "No Server" },
        DemoCase {
            "setup-confirm", PhaseKind::NeedsProfile, false, false, {}, ScreenKind::confirm, Page::Setup, "No Server" },
        DemoCase { "setup-replace", PhaseKind::Connected, true, true, {}, ScreenKind::confirm, Page::Setup,
            "Connected · 74 ms" },
        DemoCase { "handoff", PhaseKind::Connected, true, true, {}, {}, Page::Handoff, "Connected · 74 ms" },
        DemoCase { "interview-need", PhaseKind::NeedsProfile, false, false, {}, {}, Page::Interview, "No Server" },
        DemoCase { "interview-why", PhaseKind::NeedsProfile, false, false, {}, {}, Page::Interview, "No Server" },
        DemoCase { "interview-there", PhaseKind::NeedsProfile, false, false, {}, {}, Page::Interview, "No Server" },
        DemoCase { "interview-place", PhaseKind::NeedsProfile, false, false, {}, {}, Page::Interview, "No Server" },
        DemoCase { "settings", PhaseKind::Connected, true, true, {}, {}, Page::Settings, "Connected · 74 ms" },
        DemoCase { "connected", PhaseKind::Connected, true, true, {}, {}, Page::Status, "Connected · 74 ms" },
        DemoCase { "", PhaseKind::Connected, true, true, {}, {}, Page::Status, "Connected · 74 ms" }),
    [](const testing::TestParamInfo<DemoCase>& info) {
        // Hyphens are removed and the empty state is called "empty", because test names allow only
        // letters, digits and underscores and cannot be empty.
        QString name = QString::fromLatin1(info.param.state).remove(QLatin1Char('-'));
        return name.isEmpty() ? std::string("empty") : name.toStdString();
    });

// Each state gets a fresh rig, so one canned state cannot carry over into the next.
TEST(DemoState, TheDetailsOfTheCannedStates)
{
    DemoRig demo;
    DemoState::apply(QStringLiteral("connected"), demo.targets(), demo.clock);
    ASSERT_TRUE(demo.tunnel->connectedSince());
    // The canned start lies about 2 h 14 min before the clock's now.
    EXPECT_EQ(
        StatusMenu::connectedFor(demo.tunnel->connectedSince()->secsTo(demo.clock.now())), QStringLiteral("2h 14m"));
    EXPECT_EQ(demo.tunnel->phase(), Phase::connected(74, QStringLiteral("reality")));
    EXPECT_FALSE(demo.tunnel->showSettings());

    DemoRig building;
    DemoState::apply(QStringLiteral("setup-building"), building.targets(), building.clock);
    ASSERT_TRUE(building.builder->job());
    const BuildJob& job = *building.builder->job();
    // The job is in its install stage at the first location: the stage began 50 s ago, and step 3
    // began 6 s ago.
    EXPECT_EQ(job.region, building.builder->locations().first());
    EXPECT_EQ(job.stage, BuildStage::install);
    EXPECT_EQ(job.stageStarted, building.clock.now().addSecs(-50));
    EXPECT_EQ(job.installStep, 3);
    EXPECT_EQ(job.installLabel, QStringLiteral("Checking the cover site"));
    EXPECT_EQ(job.installStepAt, building.clock.now().addSecs(-6));
    EXPECT_EQ(job.instanceID, QStringLiteral("demo"));
    EXPECT_EQ(job.ip, QStringLiteral("203.0.113.10"));
    // The canned job is held only in memory, and nothing is written as build.json in the rig's
    // folder.
    EXPECT_FALSE(QFile::exists(building.rig.dir.filePath(QStringLiteral("build.json"))));

    DemoRig problem;
    DemoState::apply(QStringLiteral("setup-problem"), problem.targets(), problem.clock);
    const BuildProblem shown = *problem.builder->screen()->buildProblem();
    EXPECT_EQ(shown.message, QStringLiteral("Setup failed: Installing the tunnel didn't finish"));
    // The actions are compared as an ordered list, so their order matters as well.
    EXPECT_EQ(shown.actions,
        (QList<BuildProblem::Action> {
            BuildProblem::Action::tryAgain, BuildProblem::Action::copyDetails, BuildProblem::Action::cancel }));
    EXPECT_EQ(shown.retry, BuildProblem::Retry::rebuild);

    DemoRig replace;
    DemoState::apply(QStringLiteral("setup-replace"), replace.targets(), replace.clock);
    // The builder is replacing the "demo" server while the tunnel stays connected, which is why
    // this row expects a connected phase with the setup page.
    EXPECT_EQ(replace.builder->replacing(), QStringLiteral("demo"));

    DemoRig why;
    DemoState::apply(QStringLiteral("interview-why"), why.targets(), why.clock);
    EXPECT_EQ(why.interview->screen(), Screen::why());
    // Showing an interview screen does not mark the interview as done in the settings.
    EXPECT_FALSE(why.settings.contains(InterviewModel::doneKey));
}

TEST(LaunchArgumentsTest, TheFirstDemoStateDecidesAndFlagsAreWholeArguments)
{
    // The first --demo-state wins over the later one. "--popover=1" does not set the popover flag,
    // because flags must match the whole argument.
    const auto parsed = LaunchArguments::parse(
        { QStringLiteral("skerrow"), QStringLiteral("--demo-state=warp"), QStringLiteral("--demo-state=vpn"),
            QStringLiteral("--menu"), QStringLiteral("--dark"), QStringLiteral("--popover=1") });
    EXPECT_EQ(parsed.demoState, QStringLiteral("warp"));
    EXPECT_TRUE(parsed.menu);
    EXPECT_TRUE(parsed.dark);
    EXPECT_FALSE(parsed.light);
    EXPECT_FALSE(parsed.popover);
    EXPECT_FALSE(parsed.demoSettings);

    // An empty value still counts as a state, present but empty.
    EXPECT_EQ(LaunchArguments::parse({ QStringLiteral("--demo-state=") }).demoState, QString());
    // "--demo-settings" is not read as a --demo-state argument.
    EXPECT_FALSE(LaunchArguments::parse({ QStringLiteral("--demo-settings") }).demoState);
}

TEST(DemoStoresTest, PointEveryStoreIntoOneThrowawayFolder)
{
    // DemoStores rewrites these variables, so they are saved for restoring once the stores are
    // gone.
    const QByteArray saved[] = { qgetenv("XDG_CONFIG_HOME"), qgetenv("XDG_DATA_HOME"), qgetenv("SKERROW_HELPER_DIR") };
    {
        DemoStores stores;
        ASSERT_TRUE(stores.ready());
        // The folder is compared with a trailing slash, so a sibling folder that shares the prefix
        // does not pass.
        EXPECT_TRUE(Settings::defaultPath().startsWith(stores.root() + QLatin1Char('/')));
        EXPECT_TRUE(Paths::stateDir().startsWith(stores.root() + QLatin1Char('/')));
        EXPECT_TRUE(HelperPaths::live().base().startsWith(stores.root() + QLatin1Char('/')));
        BuildInfo real;
        real.applicationId = QStringLiteral("app.skerrow.Skerrow");
        // The demonstration runs under an application id other than the real build's.
        EXPECT_NE(DemoStores::identity(real).applicationId, real.applicationId);
    }
    qputenv("XDG_CONFIG_HOME", saved[0]);
    qputenv("XDG_DATA_HOME", saved[1]);
    qputenv("SKERROW_HELPER_DIR", saved[2]);
}

// A network check under way when the demonstration begins finds another VPN; its result must not
// replace the canned state.
TEST(DemoGuards, ANetworkCheckUnderWayDropsItsResult)
{
    QTemporaryDir warpDir;
    qputenv("FAKE_WARP_DIR", warpDir.path().toUtf8());
    // The status file reads as connected, so a finished check would report WARP as running.
    ASSERT_TRUE(TestFiles::write(warpDir.filePath(QStringLiteral("status")), "Status update: Connected\n"));
    // The sampler's commands wait on this gate, which keeps the check under way until the test
    // opens it.
    const auto gate = OnceSlot<bool>::make();
    int samples = 0;
    {
        ManualClock warpClock;
        // Once released, the sampler reports a default route over wg0 and a WireGuard link, which
        // would look like another VPN.
        NetworkSampler sampler(
            [&samples, gate](QString, QStringList arguments, CancelToken) -> QCoro::Task<QString> {
                ++samples;
                // The slot is copied into the coroutine frame because a lambda's captures are not
                // kept alive across the suspension.
                const auto slot = gate;
                co_await slot->wait();
                if (arguments.contains(QLatin1String("route"))) {
                    co_return QStringLiteral(R"([{"dst":"default","dev":"wg0","flags":[]}])");
                }
                co_return QStringLiteral(
                    R"([{"ifname":"wg0","link_type":"none","linkinfo":{"info_kind":"wireguard"},"addr_info":[]}])");
            },
            NetworkSampler::Tools {});
        DemoRig demo;
        // The rig's model was made without watchers; this one has the network check.
        TunnelWatchers watchers;
        watchers.network = std::make_unique<NetworkCheck>(
            Warp(TunneldProcess::fakesBin() + QStringLiteral("/warp-cli"), warpClock), std::move(sampler), warpClock);
        // A second model from the rig's parts, this one with the network check.
        TunnelModel model(demo.graph.services(demo.settings, demo.clock, HelperPaths(demo.helperDir, demo.stateDir),
            demo.standIns.services(), std::move(watchers)));
        model.refreshWarp();
        // The check is now blocked on the gate.
        ASSERT_TRUE(model.refreshingNetwork());
        // Only the tunnel model is targeted; the builder and interview are left out.
        DemoState::apply(QStringLiteral("connected"), { model, nullptr, nullptr }, demo.clock);
        // Opening the gate lets the check finish after the canned state is in place.
        gate->offer(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.refreshingNetwork(); }, 10000));
        // Despite the WireGuard report and the connected WARP status, no warning flag is set and
        // the canned phase stands.
        EXPECT_FALSE(model.warpRunning());
        EXPECT_FALSE(model.otherVPN());
        EXPECT_EQ(model.phase(), Phase::connected(74, QStringLiteral("reality")));
    }
    // This is unset after the block, once the model and sampler are gone.
    qunsetenv("FAKE_WARP_DIR");
}

TEST(DemoGuards, APreviewedKeyEntryTakesNothingFromTheClipboard)
{
    DemoRig demo;
    DemoState::apply(QStringLiteral("setup-connect"), demo.targets(), demo.clock);
    // The rig's key would otherwise be taken from the clipboard.
    demo.builder->checkClipboard(BuilderRig::key);
    // This gives any queued handling 50 ms to run before the checks.
    QTest::qWait(50);
    EXPECT_EQ(demo.builder->screen(), SetupScreen::connect());
    // No provider call was made with the key.
    EXPECT_TRUE(demo.rig.api->calls.isEmpty());
}
