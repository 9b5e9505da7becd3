/*
 * Loops over a saved job's stages and reads the job afresh before each one, so whatever stage the
 * last one saved runs next. Once the loop stops on a failure, the exception is mapped to an
 * Outcome.
 */
#include "builder/BuildPipeline.h"

#include "builder/Stop.h"
#include "provider/VultrError.h"

namespace BuildPipeline {

Outcome outcomeOf(const std::exception_ptr& error, const std::optional<BuildJob>& job, const CancelToken& token)
{
    // Checked first: once the run is given up, nothing it threw is shown.
    if (token.isCancelled()) {
        return {};
    }
    try {
        std::rethrow_exception(error);
    } catch (const Stop& stop) {
        return { Outcome::Kind::problem, stop.problem(), std::nullopt };
    } catch (const VultrError& vultr) {
        // Something the build relied on is gone: start again from the key check, offering the
        // job's location if a job remains.
        if (vultr.kind() == VultrError::Kind::notFound) {
            return { Outcome::Kind::restart, std::nullopt,
                job ? std::optional<Region>(job->region) : std::optional<Region>() };
        }
        return { Outcome::Kind::problem, BuildProblem::forProviderError(vultr), std::nullopt };
    } catch (...) {
        return { Outcome::Kind::problem,
            BuildProblem::buildFailed(BuildProblem::describe(error, BuildProblem::buildFailedText)), std::nullopt };
    }
}

QCoro::Task<Outcome> run(std::function<std::optional<BuildJob>()> current, Stages stages, CancelToken token)
{
    std::exception_ptr failure;
    try {
        for (;;) {
            if (token.isCancelled()) {
                co_return Outcome {};
            }
            const std::optional<BuildJob> job = current();
            if (!job) {
                co_return Outcome {};
            }
            switch (job->stage) {
            case BuildStage::create: {
                auto stage = stages.create(*job);
                // The stage's returned job is dropped; the next pass reads current(), which the
                // stage's saves have updated.
                co_await stage;
                break;
            }
            case BuildStage::startUp: {
                auto stage = stages.startUp(*job);
                co_await stage;
                break;
            }
            case BuildStage::install: {
                auto stage = stages.install(*job);
                co_await stage;
                break;
            }
            case BuildStage::test: {
                auto stage = stages.test(*job);
                co_await stage;
                // A test that returns normally ends the run with nothing to show.
                co_return Outcome {};
            }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The job is read again here, so a restart offers the location last saved.
    co_return outcomeOf(failure, current(), token);
}

} // namespace BuildPipeline
