// The pipeline's driver with stand-in stages: the order it runs them in, when it stops, and what
// each kind of failure shows on the set-up page.
#include "builder/BuildPipeline.h"
#include "builder/Stop.h"
#include "platform/Cancelled.h"
#include "platform/UserError.h"
#include "provider/VultrError.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

using Action = BuildProblem::Action;
using Retry = BuildProblem::Retry;
using Kind = BuildPipeline::Outcome::Kind;

namespace {

// Every job in these tests is set in this region, so the restart row for notFound expects this
// same region back as its location.
const Region seoul { QStringLiteral("icn"), QStringLiteral("Seoul"), QStringLiteral("icn.example.test") };

BuildJob jobAt(BuildStage stage)
{
    BuildJob job;
    job.region = seoul;
    job.stage = stage;
    return job;
}

// One row per kind of failure: the name labels the test case, the error is what outcomeOf is
// given, and expected is the whole outcome it must return.
struct OutcomeRow
{
    const char* name;
    std::exception_ptr error;
    BuildPipeline::Outcome expected;

    // Makes gtest print a failing row by its name instead of dumping the bytes of the
    // exception_ptr.
    friend void PrintTo(const OutcomeRow& row, std::ostream* os) { *os << row.name; }
};

class FailureOutcome : public ::testing::TestWithParam<OutcomeRow>
{
};

// Each row runs with a job at startUp and a token that was never cancelled, so only the error
// decides the outcome.
TEST_P(FailureOutcome, ShowsWhatTheFailureMeans)
{
    EXPECT_EQ(
        BuildPipeline::outcomeOf(GetParam().error, jobAt(BuildStage::startUp), CancelToken()), GetParam().expected);
}

// Builds a problem outcome with no location; resume is the retry every row expects except Stop's.
BuildPipeline::Outcome problem(QString message, QList<Action> actions, Retry retry = Retry::resume)
{
    return { Kind::problem, BuildProblem { std::move(message), std::move(actions), retry }, std::nullopt };
}

// A Stop keeps its own problem, including its rebuild retry. notFound restarts with the job's
// region as location. Key and network errors offer getAPIKey, billing puts openBilling first, and
// other provider errors get a "Vultr said: " prefix. A UserError shows its own message, and any
// other exception gets only the generic buildFailedText. The last lambda names each case after its
// row.
INSTANTIATE_TEST_SUITE_P(BuildPipeline, FailureOutcome,
    ::testing::Values(OutcomeRow { "Stop", std::make_exception_ptr(Stop(BuildProblem::setupStalled())),
                          problem(QStringLiteral("Setup stopped making progress."),
                              { Action::tryAgain, Action::copyDetails, Action::cancel }, Retry::rebuild) },
        OutcomeRow { "NotFoundStartsOver", std::make_exception_ptr(VultrError::notFound()),
            { Kind::restart, std::nullopt, seoul } },
        OutcomeRow { "InvalidKey", std::make_exception_ptr(VultrError::invalidKey()),
            problem(VultrError::invalidKey().message(), { Action::getAPIKey, Action::cancel }) },
        OutcomeRow { "NetworkNotAllowed", std::make_exception_ptr(VultrError::networkNotAllowed()),
            problem(VultrError::networkNotAllowed().message(), { Action::getAPIKey, Action::cancel }) },
        OutcomeRow { "Unreachable", std::make_exception_ptr(VultrError::unreachable()),
            problem(VultrError::unreachable().message(), { Action::tryAgain, Action::cancel }) },
        OutcomeRow { "NeedsBilling", std::make_exception_ptr(VultrError::needsBilling()),
            problem(VultrError::needsBilling().message(), { Action::openBilling, Action::tryAgain, Action::cancel }) },
        OutcomeRow { "RegionFull", std::make_exception_ptr(VultrError::regionFull()),
            problem(VultrError::regionFull().message(), { Action::tryAgain, Action::cancel }) },
        OutcomeRow { "OtherProviderError", std::make_exception_ptr(VultrError::other(QStringLiteral("rate limited"))),
            problem(QStringLiteral("Vultr said: rate limited"), { Action::tryAgain, Action::cancel }) },
        OutcomeRow { "AUserErrorOfOurs", std::make_exception_ptr(UserError(QStringLiteral("The disk is full."))),
            problem(QStringLiteral("The disk is full."), { Action::tryAgain, Action::cancel }) },
        OutcomeRow { "AnInternalFailure", std::make_exception_ptr(std::runtime_error("QSaveFile::commit failed")),
            problem(BuildProblem::buildFailedText, { Action::tryAgain, Action::cancel }) }),
    [](const auto& info) { return std::string(info.param.name); });

// Once the token is cancelled, outcomeOf returns the empty outcome for each error tried, Cancelled
// included, and even for a notFound that would otherwise restart.
TEST(BuildPipeline, GivenUpRunShowsNothingWhateverItFailedWith)
{
    CancelToken token;
    token.cancel();
    for (const std::exception_ptr& error :
        { std::make_exception_ptr(Stop(BuildProblem::setupStalled())), std::make_exception_ptr(VultrError::notFound()),
            std::make_exception_ptr(VultrError::unreachable()), std::make_exception_ptr(Cancelled()) }) {
        EXPECT_EQ(BuildPipeline::outcomeOf(error, jobAt(BuildStage::create), token), BuildPipeline::Outcome {});
    }
}

// With no job, a notFound still restarts, but there is no region to offer as location.
TEST(BuildPipeline, NotFoundWithoutAJobOffersNoLocation)
{
    EXPECT_EQ(BuildPipeline::outcomeOf(std::make_exception_ptr(VultrError::notFound()), std::nullopt, CancelToken()),
        (BuildPipeline::Outcome { Kind::restart, std::nullopt, std::nullopt }));
}

// Stages that move the job on as the real ones do, and record what ran.
class PipelineTest : public ::testing::Test
{
protected:
    // moveTo makes a stage that records its name, throws before touching the job if it is the
    // failing stage, and cancels the token if it is the cancelling one. It then still moves the
    // job to the next stage and saves it into current.
    PipelineTest()
    {
        const auto moveTo = [this](const char* name, BuildStage next) {
            // The lambda returns a task from done rather than being a coroutine itself, so name,
            // next and this are read before it returns.
            return [this, name, next](BuildJob job) -> QCoro::Task<BuildJob> {
                ran.append(QLatin1String(name));
                if (failIn == QLatin1String(name)) {
                    throw Stop(BuildProblem::serverUnreachable());
                }
                if (cancelIn == QLatin1String(name)) {
                    token.cancel();
                }
                job.stage = next;
                current = job;
                return done(job);
            };
        };
        stages.create = moveTo("create", BuildStage::startUp);
        stages.startUp = moveTo("startUp", BuildStage::install);
        stages.install = moveTo("install", BuildStage::test);
        // The last stage saves nothing onward and clears current, leaving no job behind once the
        // build has passed its test.
        stages.test = [this](BuildJob) -> QCoro::Task<> {
            ran.append(QStringLiteral("test"));
            current.reset();
            return nothing();
        };
    }

    // These coroutines hand back already-finished tasks for the non-coroutine stage lambdas.
    static QCoro::Task<BuildJob> done(BuildJob job) { co_return job; }
    static QCoro::Task<> nothing() { co_return; }

    BuildPipeline::Outcome run()
    {
        // runTask drives the coroutine to completion here. The loader reads current afresh, so
        // whatever a stage saved there decides what the pipeline sees next.
        return runTask([this] { return BuildPipeline::run([this] { return current; }, stages, token); });
    }

    // The saved job as a stage would persist it; when it is empty, there is no job to run.
    std::optional<BuildJob> current;
    BuildPipeline::Stages stages;
    CancelToken token;
    QStringList ran;
    // Names of the stage that should throw and of the one that should cancel the token.
    QString failIn;
    QString cancelIn;
};

TEST_F(PipelineTest, RunsFromTheSavedStageThroughTheTestStage)
{
    current = jobAt(BuildStage::startUp);
    EXPECT_EQ(run(), BuildPipeline::Outcome {});
    // Starting at startUp skips create, and the run ends after test.
    EXPECT_EQ(ran, (QStringList { QStringLiteral("startUp"), QStringLiteral("install"), QStringLiteral("test") }));
}

TEST_F(PipelineTest, StageThatGoesBackRunsTheEarlierStageAgain)
{
    current = jobAt(BuildStage::install);
    int installs = 0;
    stages.install = [this, &installs](BuildJob job) -> QCoro::Task<BuildJob> {
        ran.append(QStringLiteral("install"));
        // The first install sends the job back to startUp and the second sends it on to test, so
        // the run should go install, startUp, install, test.
        job.stage = ++installs == 1 ? BuildStage::startUp : BuildStage::test;
        current = job;
        return done(job);
    };
    run();
    EXPECT_EQ(ran,
        (QStringList {
            QStringLiteral("install"), QStringLiteral("startUp"), QStringLiteral("install"), QStringLiteral("test") }));
}

TEST_F(PipelineTest, FailingStageEndsTheRunWithItsProblem)
{
    current = jobAt(BuildStage::create);
    failIn = QStringLiteral("startUp");
    // The Stop's problem comes through unchanged with no location, and install never runs.
    EXPECT_EQ(run(), (BuildPipeline::Outcome { Kind::problem, BuildProblem::serverUnreachable(), std::nullopt }));
    EXPECT_EQ(ran, (QStringList { QStringLiteral("create"), QStringLiteral("startUp") }));
}

TEST_F(PipelineTest, GivenUpRunStartsNoFurtherStage)
{
    current = jobAt(BuildStage::create);
    cancelIn = QStringLiteral("create");
    // create finishes and saves its job, but the cancelled token keeps startUp from running and
    // the outcome from showing anything.
    EXPECT_EQ(run(), BuildPipeline::Outcome {});
    EXPECT_EQ(ran, QStringList { QStringLiteral("create") });
}

TEST_F(PipelineTest, NoJobRunsNothing)
{
    // current was never set, so the loader gives no job and no stage runs.
    EXPECT_EQ(run(), BuildPipeline::Outcome {});
    EXPECT_TRUE(ran.isEmpty());
}

} // namespace
