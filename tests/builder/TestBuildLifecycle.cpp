// The end of a build and what the user can do around it: the test stage's outcomes, closing,
// cancelling and the problem buttons, switching back after a failed replacement, and the managed
// server, with in-memory stand-ins for the provider, the keychain, SSH and the tunnel side.
#include "builder/CreateStage.h"
#include "builder/Lifecycle.h"
#include "builder/ServerBuilder.h"
#include "builder/TestStage.h"
#include "fakes/FakeBuildHost.h"
#include "fakes/FakeSSHRunner.h"
#include "fakes/FakeSecretStore.h"
#include "fakes/FakeVultrAPI.h"
#include "fakes/ManualClock.h"
#include "platform/Admin.h"
#include "platform/BuildInfo.h"
#include "platform/Cancelled.h"
#include "provider/FunnelStep.h"
#include "support/FileMode.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using Action = BuildProblem::Action;
using Retry = BuildProblem::Retry;
using Kind = SetupScreen::Kind;

namespace {

const QString goodKey = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
const QString newID = QStringLiteral("inst-new");
const QString oldID = QStringLiteral("inst-old");
const QString newAddress = QStringLiteral("192.0.2.20");
const QByteArray newProfile = R"({"server":"192.0.2.20","name":"Tokyo"})";
const QByteArray oldProfile = R"({"server":"192.0.2.10","name":"Osaka"})";

// Looks up a bundled region by its ID.
Region region(const char* id)
{
    return *Region::named(QLatin1String(id), BuildInfo::bundled());
}

// The problem a test expects on screen; most problems resume the saved stage on retry, so that is
// the default.
BuildProblem problem(const char* message, QList<Action> actions, Retry retry = Retry::resume)
{
    return BuildProblem { QString::fromUtf8(message), std::move(actions), retry };
}

// A tunnel side that can refuse to switch to one profile (the administrator prompt dismissed),
// and whose WARP can come on once the tunnel is switched on.
class RefusingHost : public FakeBuildHost
{
public:
    // A profile whose activation is recorded and then refused with Cancelled, as when the
    // administrator prompt is dismissed.
    std::optional<QByteArray> refuse;
    bool warpOnceActivated = false;

    [[nodiscard]] bool warpBlocking() const override
    {
        // With warpOnceActivated set, WARP counts as blocking only once some profile has reached
        // the tunnel side, so the block shows up after the switch rather than before it.
        return FakeBuildHost::warpBlocking() || (warpOnceActivated && !activated.isEmpty());
    }

    QCoro::Task<> activate(QByteArray bytes) override
    {
        if (refuse && bytes == *refuse) {
            // The refused profile is still recorded, so a test can see the switch was attempted
            // even though it was not allowed.
            activated.append(bytes);
            throw Cancelled();
        }
        auto activating = FakeBuildHost::activate(std::move(bytes));
        co_await activating;
    }
};

} // namespace

class BuildLifecycleTest : public ::testing::Test
{
protected:
    // A call still held at the end waits on the fake, which its waiting frame keeps alive; let
    // it answer, so both go once the program's last turns of the event loop run.
    ~BuildLifecycleTest() override { api->releaseAll(); }

    BuildLifecycleTest()
    {
        // Every bundled region has stock and a key is already stored, so a build needs no key
        // entry and can go to any location.
        api->stockEverywhere(Region::all(BuildInfo::bundled()));
        secret->secret = goodKey;
        // By default, reading the profile over SSH returns the new server's profile.
        ssh->setDefault(TestStage::readCommand, SSHResult::output(QString::fromUtf8(newProfile)));
        // Both servers exist at the provider, so listing and deleting either of them finds it.
        for (const QString& id : { newID, oldID }) {
            FakeVultrAPI::Instance instance;
            instance.record.id = id;
            api->instanceList.append(instance);
        }
    }

    std::unique_ptr<ServerBuilder> make()
    {
        // Built fresh per test: the provider factory ignores the key and hands back the shared
        // fake, every location measures 40 ms, and the reachability check records the address it
        // was asked about and answers with `reachable`.
        auto made = std::make_unique<ServerBuilder>(
            files, secret, [this](const QString&) { return api; }, ssh, BuildTiming(),
            [](Region, CancelToken) -> QCoro::Task<std::optional<double>> { co_return 40.0; },
            [this](QString address, CancelToken) -> QCoro::Task<bool> {
                reached.append(address);
                co_return reachable;
            },
            QStringLiteral("#!/bin/bash\ntrue\n"), ServerRelease::of(BuildInfo::bundled()), QStringLiteral("Studio"),
            Region::all(BuildInfo::bundled()), [this](FunnelStep step) { milestones.append(step.rawValue()); }, clock);
        made->setHost(&host);
        return made;
    }

    // A build saved at `stage` with its server made and addressed.
    BuildJob saveJob(BuildStage stage, bool replacing = false)
    {
        // The stage started at the manual clock's current time, so no stage time has run out when
        // the job is resumed.
        BuildJob job;
        job.region = region("nrt");
        job.stage = stage;
        job.stageStarted = clock.now();
        job.instanceID = newID;
        job.ip = newAddress;
        if (replacing) {
            job.replacing = oldID;
        }
        // Written straight to the files, as a build from an earlier launch would have left it.
        files.saveJob(job);
        return job;
    }

    // The managed server a replacement replaces, and the profile the tunnel ran with it, kept
    // when the replacement began.
    void saveReplaced(bool kept = false)
    {
        ManagedServer server;
        server.instanceID = oldID;
        server.region = QStringLiteral("itm");
        server.address = QStringLiteral("192.0.2.10");
        if (kept) {
            server.keep = true;
        }
        // Only the server is saved as the managed one; its profile is saved as the previous
        // profile, as a replacement keeps it before it starts.
        files.saveManaged(server);
        files.write(oldProfile, files.previousProfile());
    }

    // A saved build at the test stage, continued as at launch.
    std::unique_ptr<ServerBuilder> resumeAtTest(bool replacing = false)
    {
        // The builder resumes from the file just written; settling lets the resumed work run to
        // its end or to the point where it stops.
        saveJob(BuildStage::test, replacing);
        auto builder = make();
        builder->resume();
        settle();
        return builder;
    }

    static void settle() { ManualClock::settle(); }

    // The IDs passed to deleteInstance, in the order of the calls.
    [[nodiscard]] QStringList deleted() const
    {
        QStringList ids;
        for (const auto& call : api->callsOf(QStringLiteral("deleteInstance"))) {
            ids.append(call.argument);
        }
        return ids;
    }

    [[nodiscard]] bool hasJobFile() const { return QFile::exists(QDir(dir.path()).filePath("build.json")); }
    [[nodiscard]] bool hasPrevious() const { return files.read(files.previousProfile()).has_value(); }

    // The screen the builder shows for a given problem.
    static std::optional<SetupScreen> showing(const BuildProblem& shown) { return SetupScreen::problem(shown); }

    QTemporaryDir dir;
    // Shared with every builder a test makes, so the test can read and plant the same state files.
    BuildFiles files { dir.path() };
    std::shared_ptr<FakeSecretStore> secret = std::make_shared<FakeSecretStore>();
    std::shared_ptr<FakeVultrAPI> api = std::make_shared<FakeVultrAPI>();
    std::shared_ptr<FakeSSHRunner> ssh = std::make_shared<FakeSSHRunner>();
    RefusingHost host;
    ManualClock clock;
    // Answer of the reachability check; tests set it to false to fail the new server from this
    // network.
    bool reachable = true;
    QStringList reached;
    QStringList milestones;
};

// --- the test stage ---

TEST_F(BuildLifecycleTest, AConnectedFirstServerBecomesTheManagedServer)
{
    auto builder = resumeAtTest();
    // Exactly one SSH run: the profile read, against the new server's address.
    EXPECT_EQ(ssh->runs, (QList<FakeSSHRunner::Run> { { TestStage::readCommand, newAddress } }));
    EXPECT_EQ(reached, QStringList { newAddress });
    EXPECT_EQ(host.activated, QList<QByteArray> { newProfile });
    // The tunnel side is asked to wait up to 90 seconds for a connection.
    EXPECT_EQ(host.connectWaits, QList<double> { 90 });
    ASSERT_TRUE(builder->managed());
    EXPECT_EQ(builder->managed()->instanceID, newID);
    EXPECT_EQ(builder->managed()->region, QStringLiteral("nrt"));
    EXPECT_EQ(builder->managed()->address, newAddress);
    // A first server is not marked as kept: keep is absent, not false.
    EXPECT_EQ(builder->managed()->keep, std::nullopt);
    EXPECT_EQ(files.loadManaged(), builder->managed());
    // The finished build leaves no job in memory or on disk, and the page closes.
    EXPECT_EQ(builder->job(), std::nullopt);
    EXPECT_FALSE(hasJobFile());
    EXPECT_EQ(builder->screen(), std::nullopt);
    // A first server replaced nothing, so no replacement notice is shown.
    EXPECT_EQ(builder->replacedAt(), std::nullopt);
    EXPECT_TRUE(milestones.contains(QStringLiteral("build_ok")));
    EXPECT_TRUE(deleted().isEmpty());
}

// Whether the replaced server was marked as kept.
struct ReplacedRow
{
    const char* name;
    bool kept;
};

class ConnectedReplacementTest : public BuildLifecycleTest, public ::testing::WithParamInterface<ReplacedRow>
{
};

TEST_P(ConnectedReplacementTest, TheOldServerGoesUnlessKept)
{
    // The replaced server is saved with or without keep before the build resumes at its test
    // stage.
    saveReplaced(GetParam().kept);
    auto builder = resumeAtTest(true);
    EXPECT_EQ(builder->managed()->instanceID, newID);
    EXPECT_EQ(builder->replacing(), std::nullopt);
    EXPECT_TRUE(builder->replacedAt());
    // With the new server working, the old profile is no longer needed and is removed.
    EXPECT_FALSE(hasPrevious());
    EXPECT_EQ(deleted(), GetParam().kept ? QStringList() : QStringList { oldID });
    // The delete of the old server has already been carried out, not just queued.
    EXPECT_TRUE(files.pendingDeletes().isEmpty());
    // Dismissing the notice clears the time of the replacement.
    builder->dismissReplacedNotice();
    EXPECT_EQ(builder->replacedAt(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Lifecycle, ConnectedReplacementTest,
    ::testing::Values(ReplacedRow { "NotKept", false }, ReplacedRow { "Kept", true }),
    [](const auto& info) { return std::string(info.param.name); });

// A problem the test stage stops with; the job stays at the test stage and its server stays.
struct StopRow
{
    // The test's name, the setup that makes the test stage stop, the message and buttons expected,
    // and whether the profile reached the tunnel side.
    const char* name;
    std::function<void(BuildLifecycleTest&, RefusingHost&, FakeSSHRunner&)> arrange;
    const char* message;
    QList<Action> actions;
    // Whether the profile reached the tunnel side.
    bool activated;
};

class TestStageStopTest : public BuildLifecycleTest, public ::testing::WithParamInterface<StopRow>
{
};

TEST_P(TestStageStopTest, KeepsTheJobAtTheTestStage)
{
    // The setup runs before the job is saved and resumed, so the stage meets it on its first pass.
    const StopRow& row = GetParam();
    row.arrange(*this, host, *ssh);
    auto builder = resumeAtTest();
    EXPECT_EQ(builder->screen(), showing(problem(row.message, row.actions)));
    ASSERT_TRUE(builder->job());
    EXPECT_EQ(builder->job()->stage, BuildStage::test);
    EXPECT_TRUE(hasJobFile());
    // A stopped test stage neither makes the new server the managed one nor deletes it.
    EXPECT_EQ(builder->managed(), std::nullopt);
    EXPECT_TRUE(deleted().isEmpty());
    EXPECT_EQ(host.activated.isEmpty(), !row.activated);
    EXPECT_TRUE(milestones.contains(QStringLiteral("build_failed")));
}

INSTANTIATE_TEST_SUITE_P(Lifecycle, TestStageStopTest,
    ::testing::Values(StopRow { "ProfileMissing",
                          [](BuildLifecycleTest&, RefusingHost&, FakeSSHRunner& ssh) {
                              // An empty output counts as a profile that could not be read.
                              ssh.setDefault(TestStage::readCommand, SSHResult::output(QString()));
                          },
                          "Setup finished, but the app couldn't read the server's settings.",
                          { Action::tryAgain, Action::cancel }, false },
        StopRow { "ProfileNotRead",
            [](BuildLifecycleTest&, RefusingHost&, FakeSSHRunner& ssh) {
                ssh.setDefault(TestStage::readCommand, SSHResult::unreachable());
            },
            "Setup finished, but the app couldn't read the server's settings.", { Action::tryAgain, Action::cancel },
            false },
        StopRow { "Warp", [](BuildLifecycleTest&, RefusingHost& host, FakeSSHRunner&) { host.warp = true; },
            "Cloudflare WARP is blocking the connection. Turn it off, then try again.",
            { Action::tryAgain, Action::cancel }, false },
        StopRow { "OtherVPN",
            [](BuildLifecycleTest&, RefusingHost& host, FakeSSHRunner&) { host.otherVPN = QStringLiteral("Mullvad"); },
            "Mullvad is carrying all your traffic. Quit it, then try again.", { Action::tryAgain, Action::cancel },
            false },
        StopRow { "OtherVPNWithThisProfileInstalled",
            [](BuildLifecycleTest&, RefusingHost& host, FakeSSHRunner&) {
                // Once the tunnel side already runs this server's profile, the problem offers only
                // "Try Again": cancelling would delete the server the tunnel runs.
                host.otherVPN = QStringLiteral("Mullvad");
                host.profile = newProfile;
            },
            "Mullvad is carrying all your traffic. Quit it, then try again.", { Action::tryAgain }, false },
        StopRow { "PromptCancelled",
            [](BuildLifecycleTest&, RefusingHost& host, FakeSSHRunner&) { host.refuse = newProfile; },
            "Skerrow needs your password to switch the tunnel on.", { Action::tryAgain, Action::cancel }, true },
        StopRow { "ActivationFailed",
            [](BuildLifecycleTest&, RefusingHost& host, FakeSSHRunner&) {
                // An administrator failure's own message is shown as it stands.
                host.activateFailure
                    = std::make_exception_ptr(Admin::Failure(QStringLiteral("The app's files are missing.")));
            },
            "The app's files are missing.", { Action::tryAgain, Action::cancel }, true },
        StopRow { "ActivationFailedInternally",
            [](BuildLifecycleTest&, RefusingHost& host, FakeSSHRunner&) {
                // Any other error is shown with a general message rather than its own text.
                host.activateFailure = std::make_exception_ptr(std::runtime_error("QSaveFile::commit failed"));
            },
            "The tunnel couldn't be switched on with the new server. Try again.", { Action::tryAgain, Action::cancel },
            true },
        StopRow { "WarpAfterAFailedConnection",
            [](BuildLifecycleTest&, RefusingHost& host, FakeSSHRunner&) {
                // The connection fails and WARP then shows as blocking; since the profile was
                // switched on, only "Try Again" is offered.
                host.connects = false;
                host.warpOnceActivated = true;
            },
            "Cloudflare WARP is blocking the connection. Turn it off, then try again.", { Action::tryAgain }, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BuildLifecycleTest, AnUnreachableFirstServerIsDeleted)
{
    reachable = false;
    // The first server works but is not reachable from here: it is deleted, the job ends, and the
    // tunnel is never switched.
    auto builder = resumeAtTest();
    EXPECT_EQ(builder->screen(),
        showing(
            problem("The server works, but not from this network.", { Action::tryAnotherLocation, Action::cancel })));
    EXPECT_EQ(builder->job(), std::nullopt);
    EXPECT_FALSE(hasJobFile());
    EXPECT_TRUE(host.activated.isEmpty());
    EXPECT_EQ(deleted(), QStringList { newID });
    EXPECT_EQ(builder->managed(), std::nullopt);
    EXPECT_TRUE(milestones.contains(QStringLiteral("build_failed")));
    // Nothing was ranked in this run: the location tried last is offered again.
    builder->perform(Action::tryAnotherLocation);
    EXPECT_EQ(builder->screen(), SetupScreen::confirm(region("nrt")));
}

TEST_F(BuildLifecycleTest, AnUnreachableReplacementLeavesTheOldServer)
{
    // The replaced server's profile was kept, but the tunnel never switched, so that copy is
    // dropped and the old server stays managed.
    saveReplaced();
    reachable = false;
    auto builder = resumeAtTest(true);
    EXPECT_EQ(builder->screen(),
        showing(problem("The new server isn't reachable from this network. You're still on the old one.",
            { Action::tryAnotherLocation, Action::dismiss })));
    EXPECT_EQ(builder->managed()->instanceID, oldID);
    // The replacement stays recorded until the problem is dismissed, so "Try Another Location"
    // builds another replacement of it.
    EXPECT_EQ(builder->replacing(), oldID);
    EXPECT_FALSE(hasPrevious());
    EXPECT_EQ(deleted(), QStringList { newID });
    builder->perform(Action::dismiss);
    EXPECT_EQ(builder->screen(), std::nullopt);
    EXPECT_EQ(builder->replacing(), std::nullopt);
}

// Resumed after the tunnel already switched to the new server: deleting it would delete the
// server the tunnel runs, and with it the only copy of the old profile.
TEST_F(BuildLifecycleTest, AnUnreachableReplacementTheTunnelRunsAlreadyIsSwitchedBackFrom)
{
    saveReplaced();
    host.profile = newProfile;
    reachable = false;
    auto builder = resumeAtTest(true);
    // The tunnel is switched back to the kept old profile before the new server is deleted.
    EXPECT_EQ(host.activated, QList<QByteArray> { oldProfile });
    EXPECT_EQ(host.profile, oldProfile);
    EXPECT_EQ(builder->screen(),
        showing(problem("The new server didn't work. You're still on the old one.", { Action::dismiss })));
    EXPECT_EQ(deleted(), QStringList { newID });
    EXPECT_FALSE(hasPrevious());
    EXPECT_EQ(builder->managed()->instanceID, oldID);
    EXPECT_EQ(builder->replacing(), std::nullopt);
}

// Here the tunnel already runs the new server and there is no old profile to go back to, so
// nothing is deleted and the new server becomes the managed one.
TEST_F(BuildLifecycleTest, AnUnreachableFirstServerTheTunnelRunsAlreadyIsKept)
{
    host.profile = newProfile;
    reachable = false;
    auto builder = resumeAtTest();
    EXPECT_TRUE(deleted().isEmpty());
    EXPECT_EQ(builder->managed()->instanceID, newID);
    EXPECT_EQ(builder->screen(),
        showing(problem("Connected to the server, but it isn't working from this network.",
            { Action::tryAnotherLocation, Action::dismiss })));
}

TEST_F(BuildLifecycleTest, AFirstServerThatDoesNotConnectIsKeptAsTheUsersServer)
{
    // The profile is switched on but never connects. With no old server to go back to, the new one
    // is kept and saved as the managed server.
    host.connects = false;
    auto builder = resumeAtTest();
    EXPECT_EQ(builder->screen(),
        showing(problem("Connected to the server, but it isn't working from this network.",
            { Action::tryAnotherLocation, Action::dismiss })));
    EXPECT_EQ(builder->managed()->instanceID, newID);
    EXPECT_EQ(files.loadManaged()->instanceID, newID);
    // The kept server is marked as being replaced, so the next build replaces it.
    EXPECT_EQ(builder->replacing(), newID);
    EXPECT_EQ(builder->job(), std::nullopt);
    EXPECT_TRUE(deleted().isEmpty());
    // "Try Another Location" builds its replacement.
    builder->perform(Action::tryAnotherLocation);
    // The button leads to the confirm screen, where build() starts the replacement.
    builder->build();
    EXPECT_EQ(builder->job()->replacing, newID);
}

TEST_F(BuildLifecycleTest, AReplacementThatDoesNotConnectSwitchesBack)
{
    saveReplaced();
    host.connects = false;
    auto builder = resumeAtTest(true);
    // The new profile was switched on, failed to connect, and the old one was switched back on.
    EXPECT_EQ(host.activated, (QList<QByteArray> { newProfile, oldProfile }));
    EXPECT_EQ(builder->screen(),
        showing(problem("The new server didn't work. You're still on the old one.", { Action::dismiss })));
    EXPECT_EQ(builder->managed()->instanceID, oldID);
    EXPECT_EQ(deleted(), QStringList { newID });
    EXPECT_FALSE(hasPrevious());
    EXPECT_FALSE(hasJobFile());
}

TEST_F(BuildLifecycleTest, ARefusedSwitchBackKeepsEverythingUntilItIsAllowed)
{
    saveReplaced();
    host.connects = false;
    // Switching back to the old profile is refused, so the tunnel still runs the new server.
    host.refuse = oldProfile;
    auto builder = resumeAtTest(true);
    // This problem retries the switch back rather than resuming the stage, and offers nothing but
    // "Try Again".
    const auto refused = showing(problem("The new server didn't work, and switching back wasn't allowed. Try again.",
        { Action::tryAgain }, Retry::switchBack));
    EXPECT_EQ(builder->screen(), refused);
    // Neither closing nor cancelling deletes the server the tunnel runs or the old profile.
    builder->close();
    builder->cancel();
    builder->perform(Action::cancel);
    builder->perform(Action::deleteServer);
    settle();
    EXPECT_EQ(builder->screen(), refused);
    EXPECT_TRUE(hasPrevious());
    EXPECT_TRUE(hasJobFile());
    EXPECT_TRUE(deleted().isEmpty());
    // Asked again, and allowed this time.
    host.refuse.reset();
    builder->perform(Action::tryAgain);
    settle();
    EXPECT_EQ(host.profile, oldProfile);
    EXPECT_EQ(builder->screen(),
        showing(problem("The new server didn't work. You're still on the old one.", { Action::dismiss })));
    EXPECT_EQ(deleted(), QStringList { newID });
    EXPECT_FALSE(hasPrevious());
}

// The tunnel runs the new server's profile and the only offer is "Try Again": two clicks (close,
// then "Delete Server") must not delete that server.
TEST_F(BuildLifecycleTest, AHeldTestProblemCannotBeClosedOrCancelled)
{
    saveReplaced();
    host.profile = newProfile;
    host.warp = true;
    // WARP blocks after the tunnel already runs the new profile, so the problem is held with "Try
    // Again" only.
    auto builder = resumeAtTest(true);
    const auto held = showing(
        problem("Cloudflare WARP is blocking the connection. Turn it off, then try again.", { Action::tryAgain }));
    EXPECT_EQ(builder->screen(), held);
    builder->close();
    EXPECT_EQ(builder->screen(), held);
    builder->perform(Action::deleteServer);
    builder->cancel();
    settle();
    EXPECT_EQ(builder->screen(), held);
    EXPECT_TRUE(hasJobFile());
    EXPECT_TRUE(hasPrevious());
    EXPECT_TRUE(deleted().isEmpty());
    // Once WARP is off, "Try Again" finishes the build.
    host.warp = false;
    builder->perform(Action::tryAgain);
    settle();
    // The retry finishes the build, and the replaced old server, not kept, is deleted.
    EXPECT_EQ(builder->managed()->instanceID, newID);
    EXPECT_EQ(deleted(), QStringList { oldID });
}

TEST_F(BuildLifecycleTest, NothingStopsABuildAtItsTestStage)
{
    saveJob(BuildStage::test);
    // The host is held, so the build is still at its test stage when cancel and close arrive; the
    // test shows both are ignored, and releasing the host lets it finish.
    host.holdPause();
    auto builder = make();
    builder->resume();
    settle();
    ASSERT_TRUE(builder->isBuilding());
    builder->cancel();
    builder->close();
    EXPECT_TRUE(builder->isBuilding());
    host.releasePause();
    settle();
    EXPECT_EQ(builder->managed()->instanceID, newID);
}

// --- closing and cancelling ---

TEST_F(BuildLifecycleTest, ClosingOnAProblemOfABuildWithAServerAsksFirst)
{
    // WARP stops a first server's test stage with a problem that still offers Cancel.
    host.warp = true;
    auto builder = resumeAtTest();
    // Closing here does not end the build: it asks whether to keep trying or delete the server,
    // and the job file stays.
    builder->close();
    const auto stillThere
        = showing(problem("Your new server is still there.", { Action::tryAgain, Action::deleteServer }));
    EXPECT_EQ(builder->screen(), stillThere);
    EXPECT_TRUE(hasJobFile());
    // "Try Again" goes on at the saved stage.
    host.warp = false;
    // "Try Again" resumes the saved test stage, which now finishes.
    builder->perform(Action::tryAgain);
    settle();
    EXPECT_EQ(builder->managed()->instanceID, newID);
}

TEST_F(BuildLifecycleTest, DeleteServerStopsTheBuildAndDeletesItsServer)
{
    // A replacement stopped at its test stage by WARP, before the tunnel switched.
    saveReplaced();
    host.warp = true;
    auto builder = resumeAtTest(true);
    builder->close();
    // Deleting the new server ends the build, drops the kept old profile and the replacement, and
    // leaves the old server as the managed one.
    builder->perform(Action::deleteServer);
    settle();
    EXPECT_EQ(builder->screen(), std::nullopt);
    EXPECT_EQ(builder->job(), std::nullopt);
    EXPECT_FALSE(hasJobFile());
    EXPECT_FALSE(hasPrevious());
    EXPECT_EQ(builder->replacing(), std::nullopt);
    EXPECT_EQ(deleted(), QStringList { newID });
    EXPECT_EQ(builder->managed()->instanceID, oldID);
}

TEST_F(BuildLifecycleTest, CancellingBeforeTheServerIsKnownDeletesByTag)
{
    // A job saved with no instance ID, so the server may or may not have been made.
    BuildJob job;
    job.region = region("nrt");
    job.stageStarted = clock.now();
    files.saveJob(job);
    // No stored key, so resuming stops at the key entry.
    secret->secret.reset();
    auto builder = make();
    builder->resume();
    settle();
    ASSERT_TRUE(builder->screen() && builder->screen()->is(Kind::connect));
    // Closing the key entry of a build without a server stops it.
    builder->close();
    // With no ID known, the server is queued for deletion by the job's tag, under a "tag:" entry.
    EXPECT_EQ(files.pendingDeletes(), QStringList { QStringLiteral("tag:") + CreateStage::tag(job) });
    EXPECT_FALSE(hasJobFile());
    EXPECT_EQ(builder->screen(), std::nullopt);
}

TEST_F(BuildLifecycleTest, ClosingTheConfirmScreenForgetsTheReplacement)
{
    saveReplaced();
    auto builder = make();
    // With a managed server already there, beginning leads to the confirm screen for its
    // replacement.
    builder->begin();
    settle();
    ASSERT_TRUE(builder->screen()->is(Kind::confirm));
    EXPECT_EQ(builder->replacing(), oldID);
    // Closing before building forgets the replacement and deletes nothing.
    builder->close();
    EXPECT_EQ(builder->screen(), std::nullopt);
    EXPECT_EQ(builder->replacing(), std::nullopt);
    EXPECT_TRUE(api->callsOf(QStringLiteral("deleteInstance")).isEmpty());
}

// --- starting ---

TEST_F(BuildLifecycleTest, AReplacementKeepsTheTunnelsProfileBeforeItStarts)
{
    saveReplaced();
    // The kept copy is removed first, so the copy checked below can only come from the tunnel's
    // current profile.
    files.remove(files.previousProfile());
    host.profile = oldProfile;
    // Creating is held, so the build stays at its create stage while the test looks.
    api->hold(QStringLiteral("createInstance"));
    auto builder = make();
    builder->begin();
    settle();
    builder->build();
    // The tunnel's profile is saved owner-only before the replacement gets under way.
    EXPECT_EQ(files.read(files.previousProfile()), oldProfile);
    EXPECT_EQ(FileMode::of(files.previousProfile()).mode & 0777, 0600);
    ASSERT_TRUE(builder->job());
    EXPECT_EQ(builder->job()->stage, BuildStage::create);
    EXPECT_EQ(builder->job()->replacing, oldID);
    // The replacement goes to the old server's location.
    EXPECT_EQ(builder->job()->region, region("itm"));
    // The started job is already saved, matching the one in memory.
    EXPECT_EQ(files.loadJob()->job, *builder->job());
    EXPECT_EQ(builder->screen(), SetupScreen::building());
    EXPECT_TRUE(milestones.contains(QStringLiteral("build_started")));
}

TEST_F(BuildLifecycleTest, BuildActsOnlyOnTheConfirmScreen)
{
    auto builder = make();
    // With no confirm screen showing, build() starts nothing and saves nothing.
    builder->build();
    EXPECT_EQ(builder->job(), std::nullopt);
    EXPECT_FALSE(hasJobFile());
}

// --- problem buttons ---

TEST_F(BuildLifecycleTest, ButtonsThePageHandlesChangeNothing)
{
    host.warp = true;
    auto builder = resumeAtTest();
    const auto before = builder->screen();
    // These two buttons are left to the page: the screen and the saved job stay as they were.
    builder->perform(Action::copyDetails);
    builder->perform(Action::openBilling);
    EXPECT_EQ(builder->screen(), before);
    EXPECT_TRUE(hasJobFile());
    // This one leads back to the key entry.
    builder->perform(Action::getAPIKey);
    EXPECT_EQ(builder->screen(), SetupScreen::connect());
}

struct AnotherRow
{
    const char* name;
    // Locations in ranked order, the location tried last, and the one expected.
    QList<Region> ranked;
    std::optional<Region> last;
    std::optional<Region> offered;
};

class AnotherLocationTest : public ::testing::TestWithParam<AnotherRow>
{
};

TEST_P(AnotherLocationTest, OffersTheNextUsableLocation)
{
    const AnotherRow& row = GetParam();
    EXPECT_EQ(Lifecycle::anotherLocation(row.ranked, row.last, Region::all(BuildInfo::bundled())), row.offered);
}

// The last location is skipped while another is ranked; it is offered again only when it is the
// only one ranked, and with nothing ranked or tried the table expects nrt.
INSTANTIATE_TEST_SUITE_P(Lifecycle, AnotherLocationTest,
    ::testing::Values(
        AnotherRow { "FirstRankedOtherThanTheLast", { region("sgp"), region("nrt") }, region("sgp"), region("nrt") },
        AnotherRow { "FirstRankedWithoutALast", { region("sgp"), region("nrt") }, std::nullopt, region("sgp") },
        AnotherRow { "OnlyTheLastRanked", { region("icn") }, region("icn"), region("icn") },
        AnotherRow { "NothingRankedNorTried", {}, std::nullopt, region("nrt") }),
    [](const auto& info) { return std::string(info.param.name); });

// --- the managed server ---

TEST_F(BuildLifecycleTest, KeepingIsStoredOnlyAsTrue)
{
    saveReplaced();
    auto builder = make();
    const QString path = QDir(dir.path()).filePath(QStringLiteral("server.json"));
    // Keeping is saved at once to the server file.
    builder->setKeep(true);
    EXPECT_TRUE(builder->managed()->kept());
    EXPECT_EQ(files.loadManaged()->keep, true);
    // Turning keep off stores no value rather than false, so the file does not mention it.
    builder->setKeep(false);
    EXPECT_EQ(files.loadManaged()->keep, std::nullopt);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("keep"));
}

TEST_F(BuildLifecycleTest, WithoutAManagedServerKeepAndReleaseTouchNothing)
{
    auto builder = make();
    // With no managed server, these calls write no file and make no provider call.
    builder->setKeep(true);
    builder->releaseManaged(true);
    settle();
    EXPECT_EQ(builder->managed(), std::nullopt);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(api->calls.isEmpty());
}

// Whether the server was kept, whether it is released anyway, and whether a delete is expected.
struct ReleaseRow
{
    const char* name;
    bool kept;
    bool evenIfKept;
    bool deletes;
};

class ReleaseTest : public BuildLifecycleTest, public ::testing::WithParamInterface<ReleaseRow>
{
};

TEST_P(ReleaseTest, ForgetsTheServerAndDeletesItUnlessKept)
{
    saveReplaced(GetParam().kept);
    auto builder = make();
    // The server is always forgotten; it is deleted unless it was kept and evenIfKept is false.
    builder->releaseManaged(GetParam().evenIfKept);
    settle();
    EXPECT_EQ(builder->managed(), std::nullopt);
    EXPECT_EQ(files.loadManaged(), std::nullopt);
    EXPECT_EQ(deleted(), GetParam().deletes ? QStringList { oldID } : QStringList());
}

INSTANTIATE_TEST_SUITE_P(Lifecycle, ReleaseTest,
    ::testing::Values(ReleaseRow { "NotKept", false, false, true }, ReleaseRow { "Kept", true, false, false },
        ReleaseRow { "KeptButReleasedAnyway", true, true, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BuildLifecycleTest, APreviewWritesNothingAndCloses)
{
    auto builder = make();
    BuildJob job;
    job.region = region("sgp");
    job.stage = BuildStage::install;
    // A preview shows a screen with a job and a replacement without running anything.
    builder->preview(SetupScreen::building(), job, oldID);
    // A preview ranks all bundled locations in their listed order, with nrt first, and has prices
    // and latencies to show.
    EXPECT_EQ(builder->rankedRegions(), Region::all(BuildInfo::bundled()));
    EXPECT_EQ(builder->fastestID(), QStringLiteral("nrt"));
    EXPECT_EQ(builder->price(region("icn")), 5.0);
    EXPECT_EQ(builder->latencies().value(QStringLiteral("sgp")), 71);
    EXPECT_EQ(builder->job(), job);
    EXPECT_EQ(builder->replacing(), oldID);
    // Nothing acts on a demonstration.
    builder->cancel();
    builder->perform(Action::cancel);
    EXPECT_EQ(builder->job(), job);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    // Closing a preview, even on a problem that would otherwise ask first, ends it at once without
    // touching files or the provider.
    builder->preview(SetupScreen::problem(BuildProblem::serverStillThere()), job, std::nullopt);
    builder->close();
    EXPECT_EQ(builder->screen(), std::nullopt);
    EXPECT_EQ(builder->job(), std::nullopt);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(api->calls.isEmpty());
}
