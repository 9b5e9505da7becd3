/*
 * Exercises TunnelModel against a helper folder in a temporary directory, through its files
 * server.json, state/desired, state/restart and run/status, plus an ini-backed Settings. Each test
 * writes files and settings, then calls makeModel, because the model reads them when it is built;
 * loadInstalledState reads them again later. Checks then look at what the model publishes, what it
 * writes back to those files and settings, and the signals it emits. ManualClock drives the timed
 * waits, and PreviewState forces phases and servers without touching the files.
 */
#include "tunnel/TunnelModel.h"

#include "builder/ServerBuilder.h"
#include "fakes/FakeClipboard.h"
#include "fakes/FakeDialogs.h"
#include "fakes/ManualClock.h"
#include "fakes/PreviewState.h"
#include "fakes/TunnelGraph.h"
#include "handoff/QRCamera.h"
#include "interview/InterviewModel.h"
#include "platform/Admin.h"
#include "platform/LoginItem.h"
#include "platform/Settings.h"
#include "support/RunTask.h"
#include "support/TestFiles.h"
#include "tunnel/SilentServerNotice.h"
#include "tunnel/WiFiLogin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include <sys/stat.h>

namespace {

const QByteArray tokyo = R"({"name":"Tokyo","server":"203.0.113.7","port":443})";

// Shared fixture: SetUp creates the state and run folders but no files, so desired() reads back
// "<missing>" until something writes the word.
class TunnelModelTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString helperDir = dir.filePath(QStringLiteral("helper"));
    QString stateDir = dir.filePath(QStringLiteral("state"));
    Settings settings { dir.filePath(QStringLiteral("Skerrow.ini")) };
    ManualClock clock;
    TunnelGraph graph;
    // The camera is there; this user may not use it, so no device is opened.
    bool withCamera = false;
    Admin admin { Admin::Options {} };
    // The login item's file path points into the temporary folder.
    LoginItem loginItem { dir.filePath(QStringLiteral("autostart/skerrow.desktop")), QStringLiteral("/bin/true") };
    FakeDialogs dialogs;
    FakeClipboard clipboard;

    void SetUp() override
    {
        QDir().mkpath(helperDir + QStringLiteral("/state"));
        QDir().mkpath(helperDir + QStringLiteral("/run"));
    }

    // Writes server.json, by default the valid Tokyo server.
    void install(const QByteArray& server = tokyo)
    {
        ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/server.json"), server));
    }
    void setDesired(const QByteArray& word)
    {
        ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/state/desired"), word));
    }
    // Reads back state/desired; the tests expect "<missing>" when the file is absent.
    QByteArray desired() const { return TestFiles::read(helperDir + QStringLiteral("/state/desired")); }

    // The camera is added only when withCamera is set; its access check always answers Denied, and
    // its second callback returns a zero duration.
    std::unique_ptr<TunnelModel> makeModel()
    {
        auto services = graph.services(settings, clock, HelperPaths(helperDir, stateDir),
            TunnelServices { admin, loginItem, dialogs, clipboard, {}, QStringLiteral("nobody") });
        if (withCamera) {
            services.camera = std::make_unique<QRCamera>(
                [] { return QRCamera::Access::Denied; }, [] { return std::chrono::nanoseconds(0); });
        }
        return std::make_unique<TunnelModel>(std::move(services));
    }
};

// --- The state loaded at construction ---

struct LoadCase
{
    const char* name;
    // What is on disk and in the settings before the model is made.
    std::optional<QByteArray> server = std::nullopt; // "server.json", none: missing
    std::optional<QByteArray> desired = std::nullopt; // "state/desired", none: missing
    std::optional<QString> modeSetting = std::nullopt;
    bool silentMarker = false;
    // What the model then publishes.
    bool isOn = false;
    RouteMode mode = RouteMode::Smart;
    Phase phase = Phase::off();
};

// Prints only the case name in gtest failure output.
void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.name;
}

// Combines the shared fixture with the LoadCase parameter.
class LoadedState : public TunnelModelTest, public ::testing::WithParamInterface<LoadCase>
{
};

// The files and settings of the case are all in place before makeModel, since loading happens at
// construction.
TEST_P(LoadedState, FollowsTheHelperFiles)
{
    const LoadCase& c = GetParam();
    if (c.server) {
        install(*c.server);
    }
    if (c.desired) {
        setDesired(*c.desired);
    }
    if (c.modeSetting) {
        settings.setString(QStringLiteral("mode"), *c.modeSetting);
    }
    if (c.silentMarker) {
        settings.setString(SilentServerNotice::markerKey, QStringLiteral("203.0.113.7:443"));
    }
    const auto model = makeModel();
    EXPECT_EQ(model->isOn(), c.isOn);
    EXPECT_EQ(model->mode(), c.mode);
    EXPECT_EQ(model->phase(), c.phase);
    // Every case whose server file is valid expects a phase other than needsProfile, so the phase
    // tells whether a server was loaded.
    const bool installed = c.phase != Phase::needsProfile();
    EXPECT_EQ(model->server().has_value(), installed);
    // helperInstalled only follows the file's existence: an empty or invalid server.json gives
    // true here while server() stays empty.
    EXPECT_EQ(model->helperInstalled(), c.server.has_value());
    // An installed server ends the interview.
    EXPECT_EQ(model->interview().shows(), !installed);
    // Loading at construction never counts as a switch.
    EXPECT_EQ(model->generation(), 0);
}

// Read from the cases: a missing or "off" word means off and any other word means on, so "on" and
// "GLOBAL" both count. Only a lower-case mode word, blanks and line feed trimmed, sets the mode
// and overrides the setting; otherwise the mode comes from the "mode" setting, where only "global"
// gives Global. Without a valid server the word is ignored and the phase is needsProfile. A
// matching marker shows turnedOff only while off.
INSTANTIATE_TEST_SUITE_P(Cases, LoadedState,
    ::testing::Values(LoadCase { .name = "nothingInstalled", .phase = Phase::needsProfile() },
        LoadCase { .name = "nothingInstalledKeepsSettingsMode",
            .desired = "smart\n",
            .modeSetting = QStringLiteral("global"),
            .mode = RouteMode::Global,
            .phase = Phase::needsProfile() },
        LoadCase {
            .name = "emptyServerFile", .server = QByteArray(), .desired = "smart\n", .phase = Phase::needsProfile() },
        LoadCase { .name = "invalidServerFile",
            .server = R"({"name":"A","server":"h"})",
            .desired = "smart\n",
            .phase = Phase::needsProfile() },
        LoadCase { .name = "noDesiredFile", .server = tokyo, .phase = Phase::off() },
        LoadCase { .name = "off",
            .server = tokyo,
            .desired = "off\n",
            .modeSetting = QStringLiteral("global"),
            .mode = RouteMode::Global,
            .phase = Phase::off() },
        LoadCase { .name = "smartOverridesSetting",
            .server = tokyo,
            .desired = "smart\n",
            .modeSetting = QStringLiteral("global"),
            .isOn = true,
            .phase = Phase::starting() },
        LoadCase { .name = "globalWithBlankAndLineFeed",
            .server = tokyo,
            .desired = " global\n",
            .isOn = true,
            .mode = RouteMode::Global,
            .phase = Phase::starting() },
        LoadCase { .name = "capitalsCountAsOnWithSettingsMode",
            .server = tokyo,
            .desired = "GLOBAL\n",
            .modeSetting = QStringLiteral("global"),
            .isOn = true,
            .mode = RouteMode::Global,
            .phase = Phase::starting() },
        LoadCase { .name = "capitalsCountAsOnDefaultSmart",
            .server = tokyo,
            .desired = "GLOBAL\n",
            .isOn = true,
            .phase = Phase::starting() },
        LoadCase { .name = "garbageSettingsModeIsSmart",
            .server = tokyo,
            .desired = "on",
            .modeSetting = QStringLiteral("Global"),
            .isOn = true,
            .phase = Phase::starting() },
        LoadCase { .name = "silentMarkerWhileOff",
            .server = tokyo,
            .desired = "off\n",
            .silentMarker = true,
            .phase = Phase::turnedOff() },
        LoadCase { .name = "silentMarkerWhileOn",
            .server = tokyo,
            .desired = "smart\n",
            .silentMarker = true,
            .isOn = true,
            .phase = Phase::starting() }),
    [](const auto& info) { return std::string(info.param.name); });

// The marker's port 8443 does not match the installed port 443, so the plain off phase is shown.
TEST_F(TunnelModelTest, SilentMarkerOfAnotherServerIsNotShown)
{
    install();
    setDesired("off\n");
    settings.setString(SilentServerNotice::markerKey, QStringLiteral("203.0.113.7:8443"));
    EXPECT_EQ(makeModel()->phase(), Phase::off());
}

// A fresh model reads the paused flag as false without storing it; a stored true is read by the
// next model.
TEST_F(TunnelModelTest, PausedFlagIsReadButNotWrittenAtConstruction)
{
    EXPECT_FALSE(makeModel()->tunnelPaused());
    EXPECT_FALSE(settings.contains(TunnelModel::tunnelPausedKey));
    settings.setBoolean(TunnelModel::tunnelPausedKey, true);
    EXPECT_TRUE(makeModel()->tunnelPaused());
}

// The status file is read again on each call: a file written after construction is seen, and a
// bare "error" gives the message "sing-box stopped".
TEST_F(TunnelModelTest, StatusIsReadAsTheHelperWroteIt)
{
    const auto model = makeModel();
    EXPECT_EQ(model->helperStatus(), HelperStatus {});
    ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/run/status"), "running global since now\n"));
    EXPECT_TRUE(model->helperStatus().runningIn(RouteMode::Global));
    ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/run/status"), "error"));
    EXPECT_EQ(model->helperStatus().errorMessage(), QStringLiteral("sing-box stopped"));
}

// --- Switching ---

TEST_F(TunnelModelTest, SwitchingWritesTheDesiredWordsAndStartsOver)
{
    install();
    setDesired("off\n");
    settings.setString(SilentServerNotice::markerKey, QStringLiteral("203.0.113.7:443"));
    settings.setBoolean(TunnelModel::tunnelPausedKey, true);
    const auto model = makeModel();
    // Forces a connected phase so that connectedSince is set and the switch can be seen clearing
    // it.
    PreviewState::phase(*model, Phase::connected(40, std::nullopt));
    ASSERT_TRUE(model->connectedSince().has_value());
    QSignalSpy changed(model.get(), &TunnelModel::changed);

    // Switching on writes the mode's word, bumps the generation, resets the health tick and silent
    // watch, clears connectedSince, stores an explicit false pause and removes the marker.
    model->setOn(true);
    EXPECT_EQ(desired(), "smart\n");
    EXPECT_TRUE(model->isOn());
    EXPECT_EQ(model->phase(), Phase::starting());
    EXPECT_EQ(model->generation(), 1);
    EXPECT_EQ(model->healthTick().failures(), 0);
    EXPECT_EQ(model->healthTick().lastCheck(), std::nullopt);
    EXPECT_EQ(model->connectedSince(), std::nullopt);
    EXPECT_EQ(model->healthTick().silentWatch(), SilentServerWatch {});
    EXPECT_FALSE(model->tunnelPaused());
    EXPECT_TRUE(settings.contains(TunnelModel::tunnelPausedKey));
    EXPECT_FALSE(settings.boolean(TunnelModel::tunnelPausedKey));
    EXPECT_FALSE(settings.contains(SilentServerNotice::markerKey));
    EXPECT_GT(changed.count(), 0);

    // Switching on again starts over once more.
    PreviewState::phase(*model, Phase::connected(40, std::nullopt));
    // Switching on while already on still bumps the generation and restarts.
    model->setOn(true);
    EXPECT_EQ(model->generation(), 2);
    EXPECT_EQ(model->phase(), Phase::starting());

    // Changing the mode while on writes the new word, bumps the generation and stores the mode
    // setting.
    model->setMode(RouteMode::Global);
    EXPECT_EQ(desired(), "global\n");
    EXPECT_EQ(model->generation(), 3);
    EXPECT_EQ(settings.string(QStringLiteral("mode")), QStringLiteral("global"));

    // Switching off leaves a new silent-server marker in place.
    settings.setString(SilentServerNotice::markerKey, QStringLiteral("203.0.113.7:443"));
    // Switching off writes "off" and bumps the generation but leaves a marker set beforehand, and
    // no dialog was opened at any point.
    model->setOn(false);
    EXPECT_EQ(desired(), "off\n");
    EXPECT_FALSE(model->isOn());
    EXPECT_EQ(model->phase(), Phase::off());
    EXPECT_EQ(model->generation(), 4);
    EXPECT_TRUE(settings.contains(SilentServerNotice::markerKey));
    EXPECT_TRUE(dialogs.choices().isEmpty());
}

// Without a server, switching off only clears and stores the pause, and switching on only opens
// the import's file chooser: no word is written and the generation stays 0.
TEST_F(TunnelModelTest, SwitchingWithoutHelperOnlyClearsThePauseOrImports)
{
    settings.setBoolean(TunnelModel::tunnelPausedKey, true);
    const auto model = makeModel();
    model->setOn(false);
    EXPECT_FALSE(model->tunnelPaused());
    EXPECT_FALSE(settings.boolean(TunnelModel::tunnelPausedKey));
    EXPECT_TRUE(dialogs.choices().isEmpty());

    // Switching on opens the import, which offers the file chooser.
    model->setOn(true);
    EXPECT_EQ(dialogs.choices().size(), 1);
    EXPECT_FALSE(model->isOn());
    EXPECT_EQ(model->generation(), 0);
    EXPECT_EQ(model->phase(), Phase::needsProfile());
    EXPECT_EQ(desired(), "<missing>");
}

// Changing the mode while off stores it and bumps the generation but leaves the desired word at
// "off".
TEST_F(TunnelModelTest, ModeChangeWhileOffOnlyStoresTheMode)
{
    install();
    setDesired("off\n");
    const auto model = makeModel();
    model->setMode(RouteMode::Global);
    EXPECT_EQ(model->mode(), RouteMode::Global);
    EXPECT_EQ(settings.string(QStringLiteral("mode")), QStringLiteral("global"));
    EXPECT_EQ(model->generation(), 1);
    EXPECT_EQ(model->phase(), Phase::off());
    EXPECT_EQ(desired(), "off\n");

    // Off writes "off" whatever the mode.
    model->setOn(false);
    EXPECT_EQ(desired(), "off\n");
}

// The desired file is deleted first, so its "smart" content proves that choosing the current mode
// while on writes the word again and restarts, resetting lastCheck.
TEST_F(TunnelModelTest, SameModeWhileOnRestartsTheTunnel)
{
    install();
    setDesired("smart\n");
    const auto model = makeModel();
    PreviewState::phase(*model, Phase::connected(30, QStringLiteral("reality")));
    QFile::remove(helperDir + QStringLiteral("/state/desired"));
    model->setMode(RouteMode::Smart);
    EXPECT_EQ(model->phase(), Phase::starting());
    EXPECT_EQ(desired(), "smart\n");
    EXPECT_EQ(model->healthTick().lastCheck(), std::nullopt);
}

// Removing the state folder makes the desired write fail; the error text is set while the switch
// and starting phase stay as if it worked.
TEST_F(TunnelModelTest, FailedDesiredWriteSetsTheErrorAndKeepsTheSwitch)
{
    install();
    const auto model = makeModel();
    QDir(helperDir + QStringLiteral("/state")).removeRecursively();
    model->setOn(true);
    EXPECT_EQ(model->lastError(), QStringLiteral("Couldn't reach the helper. Try importing the profile again."));
    EXPECT_TRUE(model->isOn());
    EXPECT_EQ(model->phase(), Phase::starting());

    // A later successful write leaves the shown error alone.
    QDir().mkpath(helperDir + QStringLiteral("/state"));
    // This write succeeds, yet lastError is still set, so a success never clears the shown error.
    model->setOn(false);
    EXPECT_EQ(desired(), "off\n");
    EXPECT_TRUE(model->lastError().has_value());
}

// The restart request is an empty state/restart file; the state folder exists from SetUp.
TEST_F(TunnelModelTest, RestartRequestIsAnEmptyFile)
{
    const auto model = makeModel();
    EXPECT_TRUE(model->requestRestart());
    EXPECT_EQ(TestFiles::read(helperDir + QStringLiteral("/state/restart")), QByteArray());
}

// --- Side effects of assignments ---

TEST_F(TunnelModelTest, SettingsAssignmentsCloseTheExtraSections)
{
    const auto model = makeModel();
    model->setSettingsShowsMore(true);
    model->setSettingsAddingDevice(true);
    model->setShowSettings(false); // the value it already holds
    EXPECT_FALSE(model->settingsShowsMore());
    EXPECT_FALSE(model->settingsAddingDevice());

    model->setSettingsTab(SettingsTab::App);
    model->setSettingsShowsMore(true);
    model->setSettingsAddingDevice(true);
    QSignalSpy tabChanged(model.get(), &TunnelModel::settingsTabChanged);
    model->setSettingsTab(SettingsTab::App);
    EXPECT_EQ(model->settingsTab(), SettingsTab::App);
    EXPECT_EQ(tabChanged.count(), 0);
    EXPECT_FALSE(model->settingsShowsMore());
    EXPECT_FALSE(model->settingsAddingDevice());
}

// A server ends the interview whether it comes from a preview or from the helper's files; a
// missing server keeps it showing.
TEST_F(TunnelModelTest, AServerEndsTheInterviewOnlyWhenThereIsOne)
{
    // Shown by a demonstration.
    const auto previewed = makeModel();
    PreviewState::server(*previewed, std::nullopt);
    EXPECT_TRUE(previewed->interview().shows());
    PreviewState::server(*previewed, ServerInfo { QStringLiteral("A"), QStringLiteral("h"), 1 });
    EXPECT_FALSE(previewed->interview().shows());

    // Loaded from the helper's files.
    settings.remove(InterviewModel::doneKey);
    const auto loaded = makeModel();
    // loadInstalledState can be called again after the files change, and then picks up the new
    // server.
    loaded->loadInstalledState();
    EXPECT_EQ(loaded->server(), std::nullopt);
    EXPECT_TRUE(loaded->interview().shows());
    install();
    loaded->loadInstalledState();
    ASSERT_TRUE(loaded->server().has_value());
    EXPECT_FALSE(loaded->interview().shows());
}

// interviewing turns false once the builder shows a screen, once there is a server, or after the
// interview finishes even with no server.
TEST_F(TunnelModelTest, InterviewShowsOnlyWithoutServerOrSetupPage)
{
    const auto paged = makeModel();
    EXPECT_TRUE(paged->interviewing());
    paged->builder().begin();
    ASSERT_TRUE(paged->builder().screen().has_value());
    EXPECT_FALSE(paged->interviewing());

    const auto model = makeModel();
    EXPECT_TRUE(model->interviewing());
    PreviewState::server(*model, ServerInfo { QStringLiteral("A"), QStringLiteral("h"), 1 });
    EXPECT_FALSE(model->interviewing());

    // A finished interview stays finished without a server.
    settings.remove(InterviewModel::doneKey);
    const auto other = makeModel();
    other->interview().finish();
    EXPECT_FALSE(other->interviewing());
}

// Hiding the scanner while it is hidden leaves the camera untouched; showing it twice starts the
// camera once, which ends in Denied with one state change because its access check always answers
// Denied.
TEST_F(TunnelModelTest, ScannerStartsAndStopsTheCamera)
{
    withCamera = true;
    const auto model = makeModel();
    ASSERT_NE(model->camera(), nullptr);
    QSignalSpy states(model->camera(), &QRCamera::stateChanged);
    model->setShowScanner(false);
    EXPECT_TRUE(states.isEmpty());
    model->setShowScanner(true);
    model->setShowScanner(true);
    // Started once: this user may not use the camera.
    EXPECT_EQ(model->camera()->state(), QRCamera::State::Denied);
    EXPECT_EQ(states.count(), 1);
    model->setShowScanner(false);
    EXPECT_FALSE(model->showScanner());

    // Without a camera the page still opens and closes.
    withCamera = false;
    // Without a camera the scanner page still opens and closes.
    const auto bare = makeModel();
    bare->setShowScanner(true);
    EXPECT_TRUE(bare->showScanner());
    bare->setShowScanner(false);
}

// Beginning the builder closes both the QR handoff page and the scanner.
TEST_F(TunnelModelTest, SetupPageClosesTheQRPageAndASavedBuildTheScanner)
{
    const auto model = makeModel();
    model->setShowHandoff(true);
    model->setShowScanner(true);
    model->builder().begin();
    EXPECT_FALSE(model->showHandoff());
    EXPECT_FALSE(model->showScanner());
}

// The status file says stopped while the word says smart, so the model is still starting when the
// pause is requested.
TEST_F(TunnelModelTest, PausedAssignmentIsStoredEveryTime)
{
    install();
    setDesired("smart\n");
    ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/run/status"), "stopped\n"));
    const auto model = makeModel();
    ASSERT_FALSE(model->tunnelPaused());
    ASSERT_FALSE(settings.contains(TunnelModel::tunnelPausedKey));
    // The switch clears a pause that was never set, and stores that too.
    model->setOn(true);
    EXPECT_TRUE(settings.contains(TunnelModel::tunnelPausedKey));
    EXPECT_FALSE(settings.boolean(TunnelModel::tunnelPausedKey));
    // Pausing the tunnel, which is still starting, for the builder.
    runTask([&] { return model->pauseBrokenTunnel(); });
    EXPECT_TRUE(model->tunnelPaused());
    EXPECT_TRUE(settings.boolean(TunnelModel::tunnelPausedKey));
}

// --- Demonstration states ---

TEST_F(TunnelModelTest, PreviewOfAConnectionStartsIt8040SecondsAgo)
{
    // A demonstration preview sets every published value at once, but writes no file, stores no
    // mode and leaves the generation at 0.
    const auto model = makeModel();
    model->setDemo(true);
    const ServerInfo server { QStringLiteral("Tokyo"), QStringLiteral("203.0.113.7"), 443 };
    model->preview(Phase::connected(42, QStringLiteral("reality")), server, true, RouteMode::Global, true,
        OtherVPN { QStringLiteral("Corp") }, WiFiLoginState::Needed);
    EXPECT_EQ(model->phase(), Phase::connected(42, QStringLiteral("reality")));
    EXPECT_EQ(model->server(), server);
    EXPECT_TRUE(model->isOn());
    EXPECT_EQ(model->mode(), RouteMode::Global);
    EXPECT_TRUE(model->warpRunning());
    EXPECT_EQ(model->otherVPN(), OtherVPN { QStringLiteral("Corp") });
    EXPECT_EQ(model->wifiLogin().state(), WiFiLoginState::Needed);
    // The preview puts the connection start 8040 s before the clock's time, that is 2 h 14 min
    // ago.
    EXPECT_EQ(model->connectedSince(), clock.now().addSecs(-8040));
    EXPECT_FALSE(model->interview().shows());
    // Nothing is written and nothing switched.
    EXPECT_EQ(model->generation(), 0);
    EXPECT_EQ(desired(), "<missing>");
    EXPECT_FALSE(settings.contains(QStringLiteral("mode")));
    EXPECT_TRUE(model->demo());

    // A later preview of a phase that is not connected leaves the start where it was, even after
    // the clock moved 5 s.
    const auto since = model->connectedSince();
    clock.advance(std::chrono::seconds(5));
    model->preview(Phase::off(), std::nullopt, false, RouteMode::Smart, false, std::nullopt, WiFiLoginState::None);
    EXPECT_EQ(model->connectedSince(), since);
}

// Repeating the same connected phase 5 s later moves the start to the new time minus 8040 s, with
// one connectedSinceChanged and one changed signal; repeating it again at the same time emits
// nothing, and switching on clears it with one signal.
TEST_F(TunnelModelTest, ConnectionStartIsPublished)
{
    const auto model = makeModel();
    const Phase connected = Phase::connected(30, std::nullopt);
    PreviewState::phase(*model, connected);
    ASSERT_EQ(model->connectedSince(), clock.now().addSecs(-8040));
    // A later preview of the same phase moves only the start.
    clock.advance(std::chrono::seconds(5));
    QSignalSpy sinceChanged(model.get(), &TunnelModel::connectedSinceChanged);
    QSignalSpy changed(model.get(), &TunnelModel::changed);
    PreviewState::phase(*model, connected);
    EXPECT_EQ(sinceChanged.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model->connectedSince(), clock.now().addSecs(-8040));
    PreviewState::phase(*model, connected);
    EXPECT_EQ(sinceChanged.count(), 1);

    install();
    const auto installed = makeModel();
    PreviewState::phase(*installed, connected);
    ASSERT_TRUE(installed->connectedSince().has_value());
    QSignalSpy cleared(installed.get(), &TunnelModel::connectedSinceChanged);
    installed->setOn(true);
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(installed->connectedSince(), std::nullopt);
}

// --- Waiting for the tunnel to stop ---

TEST_F(TunnelModelTest, WaitForStopEndsAtOnceOnStopped)
{
    // The sleeper count is taken after settling because the model's own loops sleep too; an
    // unchanged count shows the wait never slept when the status already says stopped.
    ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/run/status"), "stopped\n"));
    const auto model = makeModel();
    // The model's own loops sleep too.
    ManualClock::settle();
    const int loops = clock.sleepers();
    runTask([&] { return model->waitForTunnelStop(); });
    EXPECT_EQ(clock.sleepers(), loops);
}

// With no status file the wait reads every 500 ms: at 5500 ms it is still waiting and at 6000 ms,
// 12 reads of 500 ms, it gives up.
TEST_F(TunnelModelTest, WaitForStopGivesUpAfterTwelveReads)
{
    const auto model = makeModel();
    bool done = false;
    // The closure must outlive its coroutine, which reaches the captures through it.
    const auto wait = [&]() -> QCoro::Task<> {
        co_await model->waitForTunnelStop();
        done = true;
    };
    auto task = wait();
    clock.advance(std::chrono::milliseconds(5500));
    EXPECT_FALSE(done);
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_TRUE(done);
}

// The status turns to stopped after 1000 ms, and the read at the next 500 ms step ends the wait;
// the count back at the baseline shows the wait left no sleeper behind.
TEST_F(TunnelModelTest, WaitForStopSeesTheStopAtTheNextRead)
{
    ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/run/status"), "running smart x\n"));
    const auto model = makeModel();
    ManualClock::settle();
    const int loops = clock.sleepers();
    bool done = false;
    // The closure must outlive its coroutine, which reaches the captures through it.
    const auto wait = [&]() -> QCoro::Task<> {
        co_await model->waitForTunnelStop();
        done = true;
    };
    auto task = wait();
    clock.advance(std::chrono::milliseconds(1000));
    EXPECT_FALSE(done);
    ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/run/status"), "stopped"));

    clock.advance(std::chrono::milliseconds(500));
    EXPECT_TRUE(done);
    EXPECT_EQ(clock.sleepers(), loops);
}

// --- The application's profile copy ---

TEST_F(TunnelModelTest, ProfileCopyIsPrivate)
{
    const auto model = makeModel();
    EXPECT_EQ(model->profileCopy(), std::nullopt);
    const QByteArray profile = R"({"version":1,"server":"203.0.113.7"})";
    ASSERT_TRUE(model->saveProfileCopy(profile));
    EXPECT_EQ(model->profileCopy(), profile);
    const QString path = stateDir + QStringLiteral("/profile.json");
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

} // namespace
