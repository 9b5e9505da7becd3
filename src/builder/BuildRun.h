#pragma once

#include "builder/BuildJob.h"
#include "builder/BuildStage.h"
#include "builder/BuildTiming.h"
#include "platform/CancelToken.h"

#include <QDateTime>

#include <functional>
#include <memory>

class Clock;
class SSHRunner;
class VultrAPI;

// What the stages of one build run share: the run's one provider client, the SSH runner, the
// clock and limits, when the run began, its cancel token, and where every changed job goes.
//
// While a stage runs, the job is the stage's own: it works on the copy it was given, hands every
// change to `save` at once (so "build.json" always holds the latest state and a relaunch goes on
// from it), and returns the job it ended with. Whoever else must change the job cancels the run
// first. The closures may be called after their owner is gone and must then do nothing.
struct BuildRun
{
    std::shared_ptr<VultrAPI> vultr;
    std::shared_ptr<SSHRunner> ssh;
    // Must outlive the run.
    Clock* clock = nullptr;
    BuildTiming timing;
    // The stages' limits never count time before it, so time the application was not running
    // never counts.
    QDateTime started;
    CancelToken token;
    // Publishes the job and writes it to "build.json".
    std::function<void(const BuildJob&)> save;

    // Moves `job` to `stage` (begun now), saves it and returns it. The note about a full
    // location is shown during create and start-up only, so the install stage drops it.
    BuildJob advance(BuildJob job, BuildStage stage) const;
    // Seconds from the later of `since` and the run's start until `at`.
    [[nodiscard]] double secondsSince(const QDateTime& since, const QDateTime& at) const;
};
