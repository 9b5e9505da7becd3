#pragma once

#include "builder/BuildJob.h"
#include "builder/BuildProblem.h"
#include "platform/CancelToken.h"
#include "provider/Region.h"

#include <QCoroTask>

#include <exception>
#include <functional>
#include <optional>

// Runs a saved build's stages one after another, each from the job as it stands, until the job
// is gone, a stage fails, the run is given up, or the test stage has run; then says what the
// set-up page must do about it. The stages themselves are given, so that the order and the
// failure rules can be followed apart from what each stage does.
namespace BuildPipeline {

struct Stages
{
    // Each ends with the job saved at its next stage (or an earlier one it must go back to).
    std::function<QCoro::Task<BuildJob>(BuildJob)> create;
    std::function<QCoro::Task<BuildJob>(BuildJob)> startUp;
    std::function<QCoro::Task<BuildJob>(BuildJob)> install;
    // Always the last stage of a run.
    std::function<QCoro::Task<>(BuildJob)> test;
};

// How a run ended, for the set-up page.
struct Outcome
{
    enum class Kind {
        // Nothing to show: done, given up, or no job left.
        ended,
        // Show `problem`; the job stays saved at its stage, so "Try Again" goes on from there.
        problem,
        // The provider no longer knows something the build relied on (its server, say): drop
        // the job and check the key again, offering the job's location (`region`).
        restart,
    };

    Kind kind = Kind::ended;
    std::optional<BuildProblem> problem;
    std::optional<Region> region;

    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// `current` gives the job as it stands now (none when it is gone).
QCoro::Task<Outcome> run(std::function<std::optional<BuildJob>()> current, Stages stages, CancelToken token);

// What a stage's failure means for the page. A failure of a given-up run means nothing.
Outcome outcomeOf(const std::exception_ptr& error, const std::optional<BuildJob>& job, const CancelToken& token);

} // namespace BuildPipeline
