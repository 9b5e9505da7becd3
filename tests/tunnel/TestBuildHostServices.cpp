// What the tunnel model does for the server builder (waiting for the connection, pausing a
// broken tunnel, the blockers, activating a profile through the real helper scripts) and the
// login item it keeps.
#include "HelperModelFixture.h"

#include "fakes/PreviewState.h"
#include "platform/Cancelled.h"
#include "support/RunTask.h"
#include "tunnel/ServerProfile.h"

#include <QSignalSpy>

#include <chrono>
#include <ostream>

using namespace std::chrono_literals;

namespace {

// installHelper writes this as server.json. Together with the desired file, it is what these tests
// treat as an installed helper; the NoHelper case writes neither.
const QByteArray tokyo = R"({"name":"Tokyo","server":"203.0.113.7","port":443})";

// The model with helper files the test writes itself; nothing here needs root.
class BuildHostTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString helperDir = dir.filePath(QStringLiteral("helper"));
    QString stateDir = dir.filePath(QStringLiteral("state"));
    QString autostart = dir.filePath(QStringLiteral("config/autostart/skerrow.desktop"));
    Settings settings { dir.filePath(QStringLiteral("Skerrow.ini")) };
    ManualClock clock;
    Admin admin { Admin::Options {} };
    // The login entry lives in the temporary folder, so the tests can check the file it writes or
    // removes.
    LoginItem loginItem { autostart, QStringLiteral("/opt/Skerrow/bin/skerrow") };
    FakeDialogs dialogs;
    FakeClipboard clipboard;
    TunnelGraph graph;

    void SetUp() override
    {
        // The model reads the helper's state and run folders. The tests write the desired and
        // status files into them.
        QDir().mkpath(helperDir + QStringLiteral("/state"));
        QDir().mkpath(helperDir + QStringLiteral("/run"));
    }

    // `desired` is the word the helper is to follow, with its newline, such as "smart\n" or
    // "off\n".
    void installHelper(const QByteArray& desired)
    {
        ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/server.json"), tokyo));
        ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/state/desired"), desired));
    }
    // The helper's report as the model reads it from run/status, such as "stopped off\n".
    void setStatus(const QByteArray& status)
    {
        ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/run/status"), status));
    }
    QByteArray desired() const { return TestFiles::read(helperDir + QStringLiteral("/state/desired")); }

    std::unique_ptr<TunnelModel> makeModel()
    {
        // Passes empty resources and the user "nobody" because nothing in this suite runs the
        // helper's scripts.
        return std::make_unique<TunnelModel>(graph.services(settings, clock, HelperPaths(helperDir, stateDir),
            TunnelServices { admin, loginItem, dialogs, clipboard, {}, QStringLiteral("nobody") }));
    }
};

} // namespace

// --- Waiting for the connection ---

TEST_F(BuildHostTest, WaitAnswersAtOnceWhenConnectedAndNotAtAllWithoutTime)
{
    installHelper("smart\n");
    const auto model = makeModel();
    // The model's own loops sleep too.
    ManualClock::settle();
    // Counted after the model's own loops have started, so any sleeper added later belongs to the
    // wait.
    const int loops = clock.sleepers();
    PreviewState::phase(*model, Phase::connected(42, QStringLiteral("reality")));
    // The model is already connected, so the wait answers true without adding a sleeper.
    EXPECT_TRUE(runTask([&] { return model->waitUntilConnected(90, CancelToken()); }));
    EXPECT_EQ(clock.sleepers(), loops);
    // The deadline is checked first.
    EXPECT_FALSE(runTask([&] { return model->waitUntilConnected(0, CancelToken()); }));
}

TEST_F(BuildHostTest, WaitFollowsThePhaseSecondBySecond)
{
    installHelper("smart\n");
    const auto model = makeModel();
    bool answered = false;
    bool connected = false;
    // The wait runs as a coroutine held in `wait` and moves on only when the manual clock is
    // advanced.
    const auto waitBody = [&]() -> QCoro::Task<> {
        connected = co_await model->waitUntilConnected(90, CancelToken());
        answered = true;
    };
    auto wait = waitBody();
    ManualClock::settle();
    // Three seconds of looks while the model is not connected: the wait is still going.
    clock.advance(3s);
    EXPECT_FALSE(answered);
    PreviewState::phase(*model, Phase::connected(30, std::nullopt));
    // One more second after the phase changes is enough for the wait's next look to see the
    // connection.
    clock.advance(1s);
    ManualClock::settle();
    EXPECT_TRUE(answered);
    EXPECT_TRUE(connected);
}

TEST_F(BuildHostTest, WaitGivesUpAtTheDeadlineOrWhenCancelled)
{
    installHelper("smart\n");
    const auto model = makeModel();
    // Stays empty until the wait answers, so "not answered yet" can be told apart from "answered
    // false".
    std::optional<bool> byDeadline;
    const auto firstBody
        = [&]() -> QCoro::Task<> { byDeadline = co_await model->waitUntilConnected(5, CancelToken()); };
    auto first = firstBody();
    ManualClock::settle();
    // Four of the five seconds: the wait has not given up. The fifth second ends it with false.
    clock.advance(4s);
    EXPECT_FALSE(byDeadline.has_value());
    clock.advance(1s);
    ManualClock::settle();
    EXPECT_EQ(byDeadline, false);

    const CancelToken token;
    std::optional<bool> byCancel;
    const auto secondBody = [&]() -> QCoro::Task<> { byCancel = co_await model->waitUntilConnected(90, token); };
    auto second = secondBody();
    ManualClock::settle();
    // Cancelling ends the wait with false, and the expectation below shows no exception escapes
    // the coroutine.
    token.cancel();
    ManualClock::settle();
    EXPECT_EQ(byCancel, false);
}

// --- Pausing a broken tunnel ---

struct BrokenCase
{
    const char* name;
    // The phase the model shows when it is asked to pause. The name becomes the test's name
    // through PrintTo and the name generator.
    Phase phase;
};

// GoogleTest uses this overload to print a parameter in failure output.
void PrintTo(const BrokenCase& c, std::ostream* os)
{
    *os << c.name;
}

class PauseBrokenTunnel : public BuildHostTest, public ::testing::WithParamInterface<BrokenCase>
{
};

TEST_P(PauseBrokenTunnel, SwitchesOffMarksThePauseAndWaitsForTheStop)
{
    installHelper("smart\n");
    const auto model = makeModel();
    // Each phase in the table below counts as broken: failed, starting or reconnecting.
    PreviewState::phase(*model, GetParam().phase);
    bool returned = false;
    const auto pauseBody = [&]() -> QCoro::Task<> {
        co_await model->pauseBrokenTunnel();
        returned = true;
    };
    auto pause = pauseBody();
    ManualClock::settle();

    // The switch happens before any waiting: the tunnel is off, "off" is written for the helper,
    // and the pause is marked both in the model and in settings.
    EXPECT_FALSE(model->isOn());
    EXPECT_EQ(desired(), "off\n");
    EXPECT_TRUE(model->tunnelPaused());
    EXPECT_TRUE(settings.boolean(TunnelModel::tunnelPausedKey));
    // It waits for the helper's report of the stop.
    clock.advance(1s);
    // A second with no report of a stop from the helper: the pause is still waiting.
    EXPECT_FALSE(returned);
    setStatus("stopped off\n");
    // Once run/status says "stopped off", a further half second is enough for the pause to see it
    // and return.
    clock.advance(500ms);
    ManualClock::settle();
    EXPECT_TRUE(returned);
}

// Names each instance after its case, such as PauseBrokenTunnel/Phases.Failed.
INSTANTIATE_TEST_SUITE_P(Phases, PauseBrokenTunnel,
    ::testing::Values(BrokenCase { "Failed", Phase::failed(QStringLiteral("sing-box exited")) },
        BrokenCase { "Starting", Phase::starting() }, BrokenCase { "Reconnecting", Phase::reconnecting() }),
    [](const auto& info) { return std::string(info.param.name); });

// No phase is set and no stop is ever reported, so only the time limit ends the pause: at 5.5 s it
// is still waiting, and at 6 s it returns.
TEST_F(BuildHostTest, PauseGivesUpWaitingAfterSixSeconds)
{
    installHelper("smart\n");
    const auto model = makeModel();
    bool returned = false;
    const auto pauseBody = [&]() -> QCoro::Task<> {
        co_await model->pauseBrokenTunnel();
        returned = true;
    };
    auto pause = pauseBody();
    ManualClock::settle();
    clock.advance(5500ms);
    EXPECT_FALSE(returned);
    clock.advance(500ms);
    ManualClock::settle();
    EXPECT_TRUE(returned);
}

struct NoPauseCase
{
    const char* name;
    std::optional<QByteArray> desired; // none: no helper
    Phase phase;
    // Whether the model is put into demo mode for the case.
    bool demo;
};

void PrintTo(const NoPauseCase& c, std::ostream* os)
{
    *os << c.name;
}

class NoPause : public BuildHostTest, public ::testing::WithParamInterface<NoPauseCase>
{
};

// No case in the table qualifies for a pause. The tunnel stays as it was, the generation is
// unchanged, no pause key is written, and no sleeper is added.
TEST_P(NoPause, ChangesNothingAndDoesNotWait)
{
    const NoPauseCase& c = GetParam();
    if (c.desired) {
        installHelper(*c.desired);
    }
    const auto model = makeModel();
    ManualClock::settle();
    const int loops = clock.sleepers();
    model->setDemo(c.demo);
    PreviewState::phase(*model, c.phase);
    const bool wasOn = model->isOn();
    const qint64 generation = model->generation();

    // The manual clock is never advanced here, so a pause that waited on it would not return.
    runTask([&] { return model->pauseBrokenTunnel(); }, 1s);

    EXPECT_EQ(model->isOn(), wasOn);
    EXPECT_EQ(model->generation(), generation);
    EXPECT_FALSE(model->tunnelPaused());
    EXPECT_FALSE(settings.contains(TunnelModel::tunnelPausedKey));
    EXPECT_EQ(clock.sleepers(), loops);
}

// Connected is not broken. Switched off has nothing to pause. No helper has nothing to switch. A
// Warp block and demo mode also leave the tunnel alone.
INSTANTIATE_TEST_SUITE_P(Cases, NoPause,
    ::testing::Values(NoPauseCase { "Connected", QByteArray("smart\n"), Phase::connected(20, std::nullopt), false },
        NoPauseCase { "SwitchedOff", QByteArray("off\n"), Phase::failed(QStringLiteral("x")), false },
        NoPauseCase { "NoHelper", std::nullopt, Phase::starting(), false },
        NoPauseCase { "BlockedByWarp", QByteArray("smart\n"), Phase::blockedByWarp(), false },
        NoPauseCase { "Demo", QByteArray("smart\n"), Phase::starting(), true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BuildHostTest, EndingThePauseSwitchesBackOn)
{
    installHelper("off\n");
    // Sets the pause in settings before the model exists, so the model takes it up when it is
    // constructed.
    settings.setBoolean(TunnelModel::tunnelPausedKey, true);
    const auto model = makeModel();
    ASSERT_TRUE(model->tunnelPaused());

    // Ending the pause clears it in the model and in settings, switches the tunnel on and writes
    // "smart" for the helper.
    model->endTunnelPause();
    EXPECT_FALSE(model->tunnelPaused());
    EXPECT_FALSE(settings.boolean(TunnelModel::tunnelPausedKey));
    EXPECT_TRUE(model->isOn());
    EXPECT_EQ(desired(), "smart\n");

    // Without a pause in force nothing happens.
    model->setOn(false);
    // Read after switching off, so only a change made by endTunnelPause would move it.
    const qint64 generation = model->generation();
    model->endTunnelPause();
    EXPECT_FALSE(model->isOn());
    EXPECT_EQ(model->generation(), generation);
}

TEST_F(BuildHostTest, EndingThePauseAfterTheHelperWentLeavesTheTunnelOff)
{
    // A pause is saved but no helper files exist. Ending the pause clears it but cannot switch
    // anything on.
    settings.setBoolean(TunnelModel::tunnelPausedKey, true);
    const auto model = makeModel();
    model->endTunnelPause();
    EXPECT_FALSE(model->tunnelPaused());
    EXPECT_FALSE(model->isOn());
    // The switch did not open the import either.
    EXPECT_TRUE(dialogs.choices().isEmpty());
}

// --- Blockers and texts ---

TEST_F(BuildHostTest, BlockersFollowThePublishedState)
{
    const auto model = makeModel();
    // By default nothing is published: no Warp block and no other VPN.
    EXPECT_FALSE(model->warpBlocking());
    EXPECT_EQ(model->otherVPNBlocking(), std::nullopt);
    PreviewState::warp(*model, true);
    EXPECT_TRUE(model->warpBlocking());
    PreviewState::otherVPN(*model, OtherVPN { QStringLiteral("Corporate VPN") });
    EXPECT_EQ(model->otherVPNBlocking(), QStringLiteral("Corporate VPN"));
    // An OtherVPN without a name is reported as "Another VPN".
    PreviewState::otherVPN(*model, OtherVPN {});
    EXPECT_EQ(model->otherVPNBlocking(), QStringLiteral("Another VPN"));
    EXPECT_EQ(model->permissionMessage(), QStringLiteral("Skerrow needs your password to turn the tunnel on."));
}

TEST_F(BuildHostTest, CurrentProfileIsTheApplicationsCopy)
{
    const auto model = makeModel();
    // There is no copy in the state folder yet, so there is no current profile.
    EXPECT_EQ(model->currentProfile(), std::nullopt);
    ASSERT_TRUE(TestFiles::write(stateDir + QStringLiteral("/profile.json"), SampleProfile::json()));
    // The file is written after the model was made and is still seen, so the profile is read from
    // the state folder when asked for.
    EXPECT_EQ(model->currentProfile(), SampleProfile::json());
    EXPECT_TRUE(ServerProfile::isValid(*model->currentProfile()));
}

// --- Login item ---

TEST_F(BuildHostTest, OpenAtLoginStartsFromTheEntry)
{
    // Each new model takes openAtLogin from the entry on disk.
    EXPECT_FALSE(makeModel()->openAtLogin());
    ASSERT_EQ(loginItem.setEnabled(true), std::nullopt);
    EXPECT_TRUE(makeModel()->openAtLogin());
}

TEST_F(BuildHostTest, TheFirstLaunchTurnsOpenAtLoginOnOnce)
{
    {
        const auto model = makeModel();
        model->enableOpenAtLoginOnFirstLaunch();
        EXPECT_TRUE(model->openAtLogin());
        EXPECT_TRUE(loginItem.enabled());
        EXPECT_TRUE(settings.boolean(TunnelModel::launchedKey));
        // The user turns it off.
        model->setOpenAtLogin(false);
        EXPECT_FALSE(model->openAtLogin());
        EXPECT_FALSE(QFileInfo::exists(autostart));
    }
    // A second model with the same settings finds the launched key already set, so the
    // first-launch step leaves the login item off.
    const auto model = makeModel();
    model->enableOpenAtLoginOnFirstLaunch();
    EXPECT_FALSE(model->openAtLogin());
    EXPECT_FALSE(QFileInfo::exists(autostart));
}

TEST_F(BuildHostTest, AFirstLaunchWithTheItemAlreadyOnLeavesItAlone)
{
    // An existing entry that points at another program. The first launch marks itself done but
    // leaves the file byte for byte.
    ASSERT_TRUE(TestFiles::write(autostart, "[Desktop Entry]\nType=Application\nExec=/elsewhere/skerrow\n"));
    const auto model = makeModel();
    model->enableOpenAtLoginOnFirstLaunch();
    EXPECT_TRUE(settings.boolean(TunnelModel::launchedKey));
    EXPECT_EQ(TestFiles::read(autostart), "[Desktop Entry]\nType=Application\nExec=/elsewhere/skerrow\n");
}

TEST_F(BuildHostTest, ALoginItemThatCannotChangeSaysWhyAndShowsTheRealState)
{
    // A file where the autostart folder belongs.
    ASSERT_TRUE(TestFiles::write(QFileInfo(autostart).absolutePath(), "x"));
    const auto model = makeModel();
    QSignalSpy errors(model.get(), &TunnelModel::lastErrorChanged);
    model->setOpenAtLogin(true);
    ASSERT_TRUE(model->lastError().has_value());
    EXPECT_TRUE(model->lastError()->startsWith(QStringLiteral("Couldn't change login item: ")))
        << model->lastError()->toStdString();
    // The error is longer than loginItemFailedText, so a reason follows the fixed start.
    EXPECT_GT(model->lastError()->size(), TunnelModel::loginItemFailedText.size());
    // The switch shows the real state, which is still off.
    EXPECT_FALSE(model->openAtLogin());
}

// --- Activation through the real helper ---

namespace {

// Inherits the root check: every Activation test is skipped unless it runs as root.
class Activation : public HelperModelFixture
{
};

} // namespace

TEST_F(Activation, InstallsAndSwitchesOnWithBusySetMeanwhile)
{
    const auto model = makeModel();
    QList<bool> busy;
    // Records busy after each change, giving true while installing and false once done.
    QObject::connect(model.get(), &TunnelModel::busyChanged, [&] { busy.append(model->busy()); });

    runTask([&] { return model->activate(SampleProfile::json()); });

    EXPECT_EQ(busy, (QList<bool> { true, false }));
    EXPECT_TRUE(model->isOn());
    // After the install the tunnel is on but only starting, and the state folder holds the
    // profile's copy.
    EXPECT_EQ(model->phase(), Phase::starting());
    EXPECT_EQ(copy(), SampleProfile::json());
    EXPECT_EQ(model->lastError(), std::nullopt);
}

TEST_F(Activation, PassesErrorsOnUnchangedAndClearsBusy)
{
    const auto model = makeModel();
    // An exit code of 126 from pkexec comes out as Cancelled. An exit code of 127 comes out as
    // Admin::Failure carrying pkexec's message. Both leave busy cleared.
    pkexec.exitWith(126);
    EXPECT_THROW(runTask([&] { return model->activate(SampleProfile::json()); }), Cancelled);
    EXPECT_FALSE(model->busy());

    pkexec.exitWith(127);
    try {
        runTask([&] { return model->activate(SampleProfile::json()); });
        ADD_FAILURE() << "no failure";
    } catch (const Admin::Failure& failure) {
        EXPECT_EQ(
            failure.errorDescription(), QStringLiteral("Error executing command as another user: Not authorized"));
    }
    EXPECT_FALSE(model->busy());
    // The builder shows the error itself.
    EXPECT_EQ(model->lastError(), std::nullopt);
    // After both failures no server file is installed.
    EXPECT_FALSE(QFileInfo::exists(installedServer()));
}

// The test stage's calls, one by one through the host interface against the real model: check,
// activate through the helper's install script behind the stand-in pkexec, then wait while the
// installed helper runs in the foreground. (TestWholeModel has the builder itself make them.)
TEST_F(Activation, ABuildsProfileReachesConnectedThroughTheHostInterface)
{
    const auto model = makeModel();
    // Every call below goes through the BuildHost interface, as the builder's calls do.
    BuildHost& host = *model;
    const QByteArray profile = SampleProfile::json();
    ASSERT_TRUE(host.isValidProfile(profile));
    ASSERT_FALSE(host.warpBlocking());
    ASSERT_EQ(host.otherVPNBlocking(), std::nullopt);
    EXPECT_EQ(host.permissionMessage(), QStringLiteral("Skerrow needs your password to turn the tunnel on."));

    runTask([&] { return host.activate(profile); });
    EXPECT_EQ(host.currentProfile(), profile);
    // The whole activation asks for privileges once.
    EXPECT_EQ(pkexec.calls().size(), 1);

    // What systemd does on the install's restart: run the installed helper.
    TunneldProcess::Options options;
    options.script = helperDir + QStringLiteral("/bin/tunneld.sh");
    // Runs the installed tunneld.sh against the installed helper folder.
    TunneldProcess helper(helperDir, options);
    ASSERT_TRUE(helper.start());

    std::optional<bool> connected;
    const auto waitBody = [&]() -> QCoro::Task<> { connected = co_await host.waitUntilConnected(90, CancelToken()); };
    auto wait = waitBody();
    ManualClock::settle();
    // Three seconds pass before the helper reports anything, and the wait is still open.
    clock.advance(3s);
    EXPECT_FALSE(connected.has_value());

    // The health tick's part: the helper reports the tunnel running, so the model shows it
    // connected; the wait sees it at its next look.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->helperStatus().runningIn(RouteMode::Smart); }, 15000))
        << helper.output().toStdString();
    PreviewState::phase(*model, Phase::connected(25, QStringLiteral("reality")));
    clock.advance(1s);
    ManualClock::settle();
    EXPECT_EQ(connected, true);
    // The helper ends with exit code 0 when stopped.
    EXPECT_EQ(helper.stop(), 0);
}
