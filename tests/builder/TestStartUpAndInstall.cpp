// The start-up and install stages on a manual clock, with the fake provider on loopback behind
// the real provider client and an SSH runner whose answers follow the clock.
#include "builder/BuildProblem.h"
#include "builder/InstallProgress.h"
#include "builder/InstallStage.h"
#include "builder/StartUpStage.h"
#include "builder/Stop.h"
#include "fakes/FakeVultr.h"
#include "fakes/ManualClock.h"
#include "fakes/RunOnClock.h"
#include "fakes/ScriptedSSH.h"
#include "platform/Cancelled.h"
#include "provider/URLSessionTransport.h"
#include "provider/Vultr.h"
#include "provider/VultrError.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

using namespace std::chrono_literals;

namespace {

// Tests run StartUpStage and InstallStage directly, with a Vultr client aimed at FakeVultr and a
// ScriptedSSH whose replies and call durations follow the ManualClock. The fixture seeds one
// pending instance, and a requestReceived handler marks it active with an address once the clock
// reaches `readyAt`; progressOverTime and progressByCall script what reading the progress file
// returns. startUp() and install() build a BuildRun whose save callback records every saved job,
// and run the stage on the clock; stopOf catches Stop and records the second it fired. Assertions
// compare saved-job snapshots, request counts and the exact clock second at which a limit ends a
// stage.
const Region tokyo { QStringLiteral("nrt"), QStringLiteral("Tokyo"), QStringLiteral("nrt.example.test") };
// The id of the seeded instance; only status reads for this id can make it ready.
const QString serverID = QStringLiteral("inst-7");
const QString address = QStringLiteral("198.51.100.23");
// The only command progressOverTime answers; any other command gets a failed result.
const QString readCommand = QStringLiteral("cat /etc/tunnel/progress 2>/dev/null || true");

// The end of a stage already running (QCoro's own waitFor never ends when the task throws).
QCoro::Task<BuildJob> outcomeOf(QCoro::Task<BuildJob>& stage)
{
    co_return co_await stage;
}

} // namespace

class StagesTest : public ::testing::Test
{
protected:
    StagesTest()
    {
        job.region = tokyo;
        job.stageStarted = t0;
        // Starts pending with no usable address, so start-up must keep polling until the handler
        // changes it.
        fake.instances.append(
            QJsonObject { { QStringLiteral("id"), serverID }, { QStringLiteral("status"), QStringLiteral("pending") },
                { QStringLiteral("server_status"), QStringLiteral("none") },
                { QStringLiteral("main_ip"), QStringLiteral("0.0.0.0") }, { QStringLiteral("tags"), QJsonArray() } });
        // The provider reports the server ready from `readyAt` on.
        QObject::connect(&fake, &FakeVultr::requestReceived, &fake, [this](const FakeVultr::Request& request) {
            // Runs before the request is answered, so the read at the ready second already sees
            // the active server; with readyAt 30, the reads at 0 to 28 see pending and the read at
            // 30 sees active.
            if (request.method == "GET" && request.route == QLatin1String("instances/") + serverID && readyAt
                && clock.now() >= t0.addSecs(*readyAt)) {
                fake.updateInstance(serverID,
                    { { QStringLiteral("status"), QStringLiteral("active") },
                        { QStringLiteral("server_status"), QStringLiteral("ok") },
                        { QStringLiteral("main_ip"), address } });
            }
        });
    }

    // Seconds of clock time since the test began.
    double elapsed() const { return static_cast<double>(t0.msecsTo(clock.now())) / 1000.0; }

    // The installer's progress file by the time since the test began: `lines` is a list of
    // (from second, text); the last one whose second has come is read. Before the first one
    // the server does not answer.
    void progressOverTime(QList<QPair<double, SSHResult>> lines)
    {
        // Later entries override earlier ones once their second has come; with {0 output} and {1
        // unreachable}, the read at second 0 gets the output and every later read gets
        // unreachable.
        ssh->answer = [this, lines](const QString& command, const QString&) {
            if (command != readCommand) {
                return SSHResult::failed(QStringLiteral("unexpected command"));
            }
            SSHResult result = SSHResult::unreachable();
            // The list is expected in rising order of seconds, since the last entry passed wins.
            for (const auto& [from, text] : lines) {
                if (elapsed() >= from) {
                    result = text;
                }
            }
            return result;
        };
    }

    // Every call is answered by the next text of `texts`; after the last, the last again.
    void progressByCall(QStringList texts)
    {
        // Shared by every copy of the lambda, so the position survives when the runner copies its
        // answer function.
        auto next = std::make_shared<qsizetype>(0);
        ssh->answer = [texts, next](const QString&, const QString&) {
            // Clamped to the last index, so reads after the script runs out keep getting the last
            // text.
            const QString text = texts.at(std::min(*next, texts.size() - 1));
            ++*next;
            return SSHResult::output(text);
        };
    }

    BuildRun buildRun(QDateTime started)
    {
        // Run start is a separate time from the job's stageStarted; the stages count their limits
        // from whichever is later.
        return BuildRun { vultr, ssh, &clock, BuildTiming::live(), std::move(started), token,
            [this](const BuildJob& saved) { this->saved.append(saved); } };
    }

    BuildJob startUp(QDateTime runStarted = {})
    {
        // A default, invalid QDateTime means the run started when the test began.
        const BuildRun run = buildRun(runStarted.isValid() ? runStarted : t0);
        return runOnClock(clock, [this, run] { return StartUpStage::run(job, run); });
    }

    BuildJob install(QDateTime runStarted = {})
    {
        const BuildRun run = buildRun(runStarted.isValid() ? runStarted : t0);
        return runOnClock(clock, [this, run] { return InstallStage::run(job, run); });
    }

    // The problem `stage` stopped with, and when; none when it ended otherwise.
    template <typename Stage> std::optional<BuildProblem> stopOf(Stage stage)
    {
        // Only Stop is caught; a VultrError or Cancelled passes through to the test.
        try {
            stage();
        } catch (const Stop& stop) {
            stoppedAt = elapsed();
            return stop.problem();
        }
        return std::nullopt;
    }

    int instanceReads() const
    {
        // Counts GET requests for the seeded instance only.
        return static_cast<int>(fake.requests("GET", QStringLiteral("instances/") + serverID).size());
    }

    FakeVultr fake;
    ManualClock clock;
    // Members are initialized in declaration order, so the clock exists before t0 reads it, and
    // both exist before the client that uses them.
    const QDateTime t0 = clock.now();
    std::shared_ptr<Vultr> vultr = std::make_shared<Vultr>(
        FakeVultr::apiKey, fake.base(), std::make_shared<URLSessionTransport>(), clock, 1000ms, 5s);
    std::shared_ptr<ScriptedSSH> ssh = std::make_shared<ScriptedSSH>(clock);
    CancelToken token;
    BuildJob job;
    // Empty means the server never becomes ready.
    std::optional<int> readyAt;
    QList<BuildJob> saved;
    // Stays -1 unless stopOf caught a Stop.
    double stoppedAt = -1;
};

// --- start-up ---

TEST_F(StagesTest, ReadyAtTheFirstPollSavesTheAddressAndForgetsItsOldHostKeyOnce)
{
    job.stage = BuildStage::startUp;
    job.instanceID = serverID;
    // Ready at the first read, so no sleep comes before the answer and the clock stays at t0.
    readyAt = 0;
    progressOverTime({ { 0, SSHResult::output(QString()) } });

    const BuildJob result = startUp();

    EXPECT_EQ(instanceReads(), 1);
    EXPECT_EQ(clock.now(), t0) << "no pause before the first answer";
    // The new address's old host key is forgotten exactly once, before the first SSH read.
    EXPECT_EQ(ssh->forgotten, QStringList { address });
    // Two saves: the address while still in start-up, then the move to install.
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[0].ip, address);
    EXPECT_EQ(saved[0].stage, BuildStage::startUp);
    // A missing progress file still counts as an answer: on to install, no step yet.
    EXPECT_EQ(saved[1], result);
    EXPECT_EQ(result.stage, BuildStage::install);
    EXPECT_EQ(result.installStep, 0);
    ASSERT_EQ(ssh->calls.size(), 1);
    EXPECT_EQ(ssh->calls[0].command, readCommand);
    EXPECT_EQ(ssh->calls[0].address, address);
}

TEST_F(StagesTest, KnownAddressIsNeitherForgottenNorSavedAgain)
{
    job.stage = BuildStage::startUp;
    job.instanceID = serverID;
    // The address is already known, so nothing is forgotten and only the stage change is saved.
    job.ip = address;
    readyAt = 0;
    progressOverTime({ { 0, SSHResult::output(QString()) } });

    startUp();

    EXPECT_TRUE(ssh->forgotten.isEmpty());
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].stage, BuildStage::install);
}

TEST_F(StagesTest, NewAddressReplacesAnOldOne)
{
    job.stage = BuildStage::startUp;
    job.instanceID = serverID;
    // A different stored address is replaced; only the new one has its host key forgotten.
    job.ip = QStringLiteral("198.51.100.99");
    readyAt = 0;
    progressOverTime({ { 0, SSHResult::output(QString()) } });

    const BuildJob result = startUp();

    EXPECT_EQ(ssh->forgotten, QStringList { address });
    EXPECT_EQ(result.ip, address);
}

TEST_F(StagesTest, StepAlreadyReportedIsRecordedBeforeInstallBegins)
{
    job.stage = BuildStage::startUp;
    job.instanceID = serverID;
    // Ready at second 30, but the first progress appears only at second 60, so start-up keeps
    // reading over SSH until then.
    readyAt = 30;
    progressOverTime({ { 60, SSHResult::output(QStringLiteral("3/6 Installing packages\n")) } });

    const BuildJob result = startUp();

    EXPECT_EQ(instanceReads(), 16); // every 2 s from 0 to 30
    ASSERT_EQ(saved.size(), 3);
    // The reported step is saved while still in start-up, with the time it was seen, and then
    // install begins at that same second.
    EXPECT_EQ(saved[1].installStep, 3);
    EXPECT_EQ(saved[1].installLabel, QStringLiteral("Installing packages"));
    EXPECT_EQ(saved[1].installStepAt, t0.addSecs(60));
    EXPECT_EQ(saved[1].stage, BuildStage::startUp);
    EXPECT_EQ(result.stage, BuildStage::install);
    EXPECT_EQ(result.installStep, 3);
    EXPECT_EQ(result.stageStarted, t0.addSecs(60));
}

TEST_F(StagesTest, JobWithoutAServerGoesBackToCreate)
{
    // No instance id: straight back to create, with one save and no provider reads.
    job.stage = BuildStage::startUp;
    const BuildJob result = startUp();
    EXPECT_EQ(result.stage, BuildStage::create);
    EXPECT_EQ(instanceReads(), 0);
    ASSERT_EQ(saved.size(), 1);
}

TEST_F(StagesTest, ServerTheProviderNoLongerKnowsEndsWithItsError)
{
    job.stage = BuildStage::startUp;
    // An unknown instance ends the stage with the provider's not-found error, not with a Stop.
    job.instanceID = QStringLiteral("gone");
    try {
        startUp();
        FAIL() << "the stage ended without an error";
    } catch (const VultrError& error) {
        EXPECT_EQ(error.kind(), VultrError::Kind::notFound);
    }
}

// Start times before the test, in seconds, and the expected stop second for the start-up limit.
struct StartUpLimitRow
{
    const char* name;
    // Seconds before the test began.
    int stageStartedBefore;
    int runStartedBefore;
    // When the stage gives up, in seconds after the test began.
    double stopsAt;

    friend void PrintTo(const StartUpLimitRow& row, std::ostream* os) { *os << row.name; }
};

class StartUpLimit : public StagesTest, public ::testing::WithParamInterface<StartUpLimitRow>
{
};

// The limit counts from the later of the stage start and the run start: in StageBegunInThisRun the
// stage began 500 s before and the run 1000 s before, so the count starts at -500, the limit is
// reached at 100, and the poll at 102 stops.
TEST_P(StartUpLimit, CountsFromTheLaterOfStageStartAndRunStart)
{
    const StartUpLimitRow& row = GetParam();
    job.stage = BuildStage::startUp;
    job.instanceID = serverID;
    job.stageStarted = t0.addSecs(-row.stageStartedBefore);

    const auto problem = stopOf([&] { startUp(t0.addSecs(-row.runStartedBefore)); });

    EXPECT_EQ(problem, BuildProblem::startUpTooSlow());
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->message, QStringLiteral("Vultr is taking too long to start the server."));
    EXPECT_EQ(problem->retry, BuildProblem::Retry::rebuild);
    EXPECT_EQ(stoppedAt, row.stopsAt);
    // The server never became ready, so SSH was never tried.
    EXPECT_TRUE(ssh->calls.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(StagesTest, StartUpLimit,
    ::testing::Values(
        // A poll exactly at the limit goes on; the next one, 2 s later, is past it.
        StartUpLimitRow { "FromTheStagesStart", 0, 0, 602 }, StartUpLimitRow { "StageBegunInThisRun", 500, 1000, 102 },
        // After a relaunch the time the application was not running does not count.
        StartUpLimitRow { "AfterARelaunch", 3600, 0, 602 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StagesTest, SilentServerAfterStartUpIsUnreachableAfterItsLimit)
{
    job.stage = BuildStage::startUp;
    job.instanceID = serverID;
    // Ready from second 10, but SSH never answers.
    readyAt = 10;
    // Each attempt takes 10 s before it gives up, as a real one waits for its time-out.
    ssh->callTime = 10s;

    const auto problem = stopOf([&] { startUp(); });

    EXPECT_EQ(problem, BuildProblem::serverUnreachable());
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->actions, (QList { BuildProblem::Action::tryAgain, BuildProblem::Action::deleteServer }));
    // Attempts begin every 12 s from second 10: the one begun 300 s in goes on, the next stops.
    ASSERT_FALSE(ssh->calls.isEmpty());
    EXPECT_EQ(ssh->calls.first().at, t0.addSecs(10));
    EXPECT_EQ(ssh->calls.last().at, t0.addSecs(322));
    // The attempt begun at second 322 runs its full 10 s before the stage stops, at 332.
    EXPECT_EQ(stoppedAt, 332);
}

TEST_F(StagesTest, StartUpGivenUpBetweenPollsStopsPolling)
{
    job.stage = BuildStage::startUp;
    job.instanceID = serverID;
    const BuildRun run = buildRun(t0);
    // Started by hand so the test can advance the clock between polls and cancel while the stage
    // sleeps.
    auto stage = StartUpStage::run(job, run);
    for (int pause = 0; pause < 3; ++pause) {
        // Waits up to 10 s of real time for the stage to sleep on the manual clock before moving
        // it on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return clock.sleepers() > 0; }, 10000));
        clock.advance(2s);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.sleepers() > 0; }, 10000));
    token.cancel();
    EXPECT_THROW(runTask([&] { return outcomeOf(stage); }), Cancelled);
    // Reads at seconds 0, 2, 4 and 6; the cancel comes during the fourth sleep, so no fifth read
    // and nothing saved.
    EXPECT_EQ(instanceReads(), 4);
    EXPECT_TRUE(saved.isEmpty());
}

// --- install ---

TEST_F(StagesTest, EveryProgressLineFormIsReadAsTheInstallerMeantIt)
{
    job.stage = BuildStage::install;
    job.instanceID = serverID;
    job.ip = address;
    // One text per read, every 2 s, so text i is read at second 2i; for example "2/6" is the
    // eighth text and is read at second 14.
    progressByCall({
        QString(), // no file yet
        QStringLiteral("1/6 Preparing the server\n"),
        QStringLiteral("1/6 Preparing the server\n"), // the same step again: nothing changes
        QStringLiteral("Installing..."), // no step line
        QStringLiteral("x/6 letters"),
        QStringLiteral("/6 nothing before the slash"),
        QStringLiteral("Done"), // not "done"
        QStringLiteral("2/6"), // a step without a label
        QStringLiteral("9223372036854775807/6 Far out"),
        QStringLiteral("99999999999999999999/6 Past 64 bits"),
        QStringLiteral("-1/6 Backwards"),
        QStringLiteral(" done\n"),
    });

    const BuildJob result = install();

    // Five saves: steps 1, 2, the 64-bit maximum and -1, then the move to test. Repeats, lines
    // without a step, "Done" and the number past 64 bits change nothing.
    ASSERT_EQ(saved.size(), 5);
    EXPECT_EQ(saved[0].installStep, 1);
    EXPECT_EQ(saved[0].installLabel, QStringLiteral("Preparing the server"));
    EXPECT_EQ(saved[0].installStepAt, t0.addSecs(2));
    EXPECT_EQ(saved[1].installStep, 2);
    EXPECT_EQ(saved[1].installLabel, std::nullopt);
    EXPECT_EQ(saved[1].installStepAt, t0.addSecs(14));
    EXPECT_EQ(saved[2].installStep, std::numeric_limits<qint64>::max());
    EXPECT_EQ(saved[2].installLabel, QStringLiteral("Far out"));
    EXPECT_EQ(saved[3].installStep, -1);
    // -1 is the eleventh text, read at second 20.
    EXPECT_EQ(saved[3].installStepAt, t0.addSecs(20));
    // The progress bar holds any step number inside the install stage's share.
    for (const BuildJob& each : saved.first(4)) {
        // Even the extreme step numbers keep the bar between 0.40 and 0.90.
        const double fraction = each.fraction(clock.now());
        EXPECT_GE(fraction, 0.40);
        EXPECT_LT(fraction, 0.90);
    }
    EXPECT_EQ(result, saved[4]);
    EXPECT_EQ(result.stage, BuildStage::test);
    // " done\n" is accepted despite its whitespace; it is the twelfth text, read at second 22.
    EXPECT_EQ(result.stageStarted, t0.addSecs(22));
    EXPECT_EQ(ssh->calls.size(), 12);
}

// The installer's failure text and the message the problem should show.
struct FailedRow
{
    const char* name;
    const char* text;
    const char* message;

    friend void PrintTo(const FailedRow& row, std::ostream* os) { *os << row.name; }
};

class InstallerFailed : public StagesTest, public ::testing::WithParamInterface<FailedRow>
{
};

TEST_P(InstallerFailed, ShowsTheReason)
{
    job.stage = BuildStage::install;
    job.ip = address;
    // The first read saves step 2; the second returns the failure text.
    progressByCall({ QStringLiteral("2/6 Downloading"), QString::fromUtf8(GetParam().text) });

    const auto problem = stopOf([&] { install(); });

    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->message, QString::fromUtf8(GetParam().message));
    EXPECT_EQ(problem->actions,
        (QList { BuildProblem::Action::tryAgain, BuildProblem::Action::copyDetails, BuildProblem::Action::cancel }));
    EXPECT_EQ(problem->retry, BuildProblem::Retry::rebuild);
    EXPECT_EQ(saved.size(), 1); // the step before it
}

// The reason is trimmed at both ends, an empty reason is kept as empty, and a newline inside the
// reason stays.
INSTANTIATE_TEST_SUITE_P(StagesTest, InstallerFailed,
    ::testing::Values(FailedRow { "WithReason", "failed:  disk full \n", "Setup failed: disk full" },
        FailedRow { "WithoutReason", "failed:", "Setup failed: " },
        FailedRow { "ReasonOverLines", "failed:the sing-box download\ndoesn't match",
            "Setup failed: the sing-box download\ndoesn't match" }),
    [](const auto& info) { return std::string(info.param.name); });

// Start times before the test in seconds, the progress text every read returns, and the expected
// stop second for the stall limit.
struct StallRow
{
    const char* name;
    // The job's step, and when it was first seen (seconds before the test began); none: no step.
    qint64 step;
    std::optional<int> stepSeenBefore;
    int stageStartedBefore;
    int runStartedBefore;
    const char* progress;
    double stopsAt;

    friend void PrintTo(const StallRow& row, std::ostream* os) { *os << row.name; }
};

class InstallStall : public StagesTest, public ::testing::WithParamInterface<StallRow>
{
};

// The stall limit counts from the latest of when the current step was first seen, the stage start
// and the run start. In StepSeenEarlierInThisRun these are -500, -700 and -800, so it counts from
// -500 and the read at 102 stops.
TEST_P(InstallStall, EndsWhenNoNewStepComesInTime)
{
    const StallRow& row = GetParam();
    job.stage = BuildStage::install;
    job.ip = address;
    job.stageStarted = t0.addSecs(-row.stageStartedBefore);
    job.installStep = row.step;
    // Only rows with a seen time give the job a step time and label; NoFileAtAll counts from the
    // stage start instead.
    if (row.stepSeenBefore) {
        job.installStepAt = t0.addSecs(-*row.stepSeenBefore);
        job.installLabel = QStringLiteral("Same");
    }
    progressByCall({ QString::fromUtf8(row.progress) });

    const auto problem = stopOf([&] { install(t0.addSecs(-row.runStartedBefore)); });

    EXPECT_EQ(problem, BuildProblem::setupStalled());
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->message, QStringLiteral("Setup stopped making progress."));
    EXPECT_EQ(stoppedAt, row.stopsAt);
    // The repeated step is never saved again.
    EXPECT_TRUE(saved.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(StagesTest, InstallStall,
    ::testing::Values(
        // The installer answers all along but repeats its step.
        StallRow { "SameStepOverAndOver", 3, 0, 100, 0, "3/6 Same", 602 },
        StallRow { "NoFileAtAll", 0, std::nullopt, 0, 0, "", 602 },
        StallRow { "StepSeenEarlierInThisRun", 3, 500, 700, 800, "3/6 Same", 102 },
        // Twenty minutes without progress while the application was not running: the limit
        // counts from the relaunch.
        StallRow { "AfterARelaunch", 3, 1200, 1300, 0, "3/6 Same", 602 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StagesTest, ServerSilentForLessThanItsLimitGoesOn)
{
    job.stage = BuildStage::install;
    job.ip = address;
    // Reads land on even seconds, so the server answers at 0, stays silent until 300 (exactly the
    // SSH limit, which still goes on), reports step 2 there and is done by 310.
    progressOverTime({ { 0, SSHResult::output(QStringLiteral("1/6 Preparing")) }, { 1, SSHResult::unreachable() },
        { 299, SSHResult::failed(QStringLiteral("Connection closed")) },
        { 300, SSHResult::output(QStringLiteral("2/6 Downloading")) },
        { 310, SSHResult::output(QStringLiteral("done")) } });

    const BuildJob result = install();

    EXPECT_EQ(result.stage, BuildStage::test);
    EXPECT_EQ(result.installStep, 2);
}

TEST_F(StagesTest, ServerSilentPastItsLimitIsUnreachable)
{
    job.stage = BuildStage::install;
    job.ip = address;
    // Silent after second 0: the reads up to 300 are within the limit, and the read at 302 is past
    // it.
    progressOverTime({ { 0, SSHResult::output(QStringLiteral("1/6 Preparing")) }, { 1, SSHResult::unreachable() } });

    const auto problem = stopOf([&] { install(); });

    EXPECT_EQ(problem, BuildProblem::serverUnreachable());
    EXPECT_EQ(stoppedAt, 302);
}

TEST_F(StagesTest, JobWithoutAnAddressGoesBackToStartUp)
{
    // No address: back to start-up, without any SSH read.
    job.stage = BuildStage::install;
    job.instanceID = serverID;
    const BuildJob result = install();
    EXPECT_EQ(result.stage, BuildStage::startUp);
    EXPECT_TRUE(ssh->calls.isEmpty());
}

TEST_F(StagesTest, InstallGivenUpBetweenReadsStopsReading)
{
    job.stage = BuildStage::install;
    job.ip = address;
    progressByCall({ QStringLiteral("1/6 Preparing") });
    const BuildRun run = buildRun(t0);
    auto stage = InstallStage::run(job, run);
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.sleepers() > 0; }, 10000));
    clock.advance(2s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.sleepers() > 0; }, 10000));
    token.cancel();
    EXPECT_THROW(runTask([&] { return outcomeOf(stage); }), Cancelled);
    // Reads at seconds 0 and 2, then the cancel during the sleep; advancing another 60 s brings no
    // further read.
    EXPECT_EQ(ssh->calls.size(), 2);
    clock.advance(60s);
    EXPECT_EQ(ssh->calls.size(), 2);
}

TEST_F(StagesTest, InstallGivenUpDuringAReadEndsAtOnce)
{
    job.stage = BuildStage::install;
    job.ip = address;
    // Each read takes 5 s of clock time, so the stage is still inside its first read when it is
    // cancelled; it ends without finishing that read and saves nothing.
    ssh->callTime = 5s;
    progressByCall({ QStringLiteral("4/6 Keys") });
    const BuildRun run = buildRun(t0);
    auto stage = InstallStage::run(job, run);
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.sleepers() > 0; }, 10000));
    token.cancel();
    EXPECT_THROW(runTask([&] { return outcomeOf(stage); }), Cancelled);
    EXPECT_TRUE(saved.isEmpty());
}
