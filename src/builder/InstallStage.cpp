/*
 * Polls the progress file on the new server until the installer reports done or failed, saving
 * each new step into the job through record. Two limits guard the loop: time since the last SSH
 * answer against sshLimit, and time since the latest step, or the stage's start, against
 * stallLimit.
 */
#include "builder/InstallStage.h"

#include "builder/BuildProblem.h"
#include "builder/InstallProgress.h"
#include "builder/Stop.h"
#include "platform/Clock.h"
#include "provider/SSHRunner.h"

namespace InstallStage {

BuildJob record(BuildJob job, const QString& text, const BuildRun& run)
{
    const InstallProgress progress = InstallProgress::parse(text);
    // A repeated step returns early, so installStepAt keeps the time it was first seen and nothing
    // is saved.
    if (progress.kind != InstallProgress::Kind::step || progress.step == job.installStep) {
        return job;
    }
    job.installStep = progress.step;
    job.installLabel = progress.label;
    job.installStepAt = run.clock->now();
    run.save(job);
    return job;
}

QCoro::Task<BuildJob> run(BuildJob job, BuildRun run)
{
    // Without an address the job goes back to start-up.
    if (!job.ip) {
        co_return run.advance(std::move(job), BuildStage::startUp);
    }
    const QString address = *job.ip;
    QDateTime lastAnswer = run.clock->now();

    for (;;) {
        // Both limits are measured up to when the poll was sent, so time spent waiting on a slow
        // SSH answer is not counted.
        const QDateTime asked = run.clock->now();
        auto reading = run.ssh->run(InstallProgress::readCommand, address, run.token);
        const SSHResult result = co_await reading;
        run.token.throwIfCancelled();
        if (result.isOutput()) {
            // Only output resets the silence clock; a failed SSH run leaves it at the last answer.
            lastAnswer = run.clock->now();
            const InstallProgress progress = InstallProgress::parse(result.text());
            if (progress.kind == InstallProgress::Kind::done) {
                co_return run.advance(std::move(job), BuildStage::test);
            }
            if (progress.kind == InstallProgress::Kind::failed) {
                throw Stop(BuildProblem::setupFailed(progress.reason));
            }
            job = record(std::move(job), result.text(), run);
        } else if (run.secondsSince(lastAnswer, asked) > run.timing.sshLimit) {
            throw Stop(BuildProblem::serverUnreachable());
        }

        // Before any step is seen, the stall limit counts from the stage's start.
        const QDateTime stepSince = job.installStepAt.value_or(job.stageStarted);
        if (run.secondsSince(stepSince, asked) > run.timing.stallLimit) {
            throw Stop(BuildProblem::setupStalled());
        }
        auto pausing = run.clock->sleep(run.timing.poll, run.token);
        co_await pausing;
    }
}

} // namespace InstallStage
