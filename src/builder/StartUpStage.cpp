/*
 * Polls the provider until the job's instance is ready or the start-up limit passes, then stores
 * the address if it changed. It then polls the server over SSH with the installer's progress
 * command until the server answers or the SSH limit passes. Every wait checks the token right
 * after its await, so a given-up run leaves before the job is touched again.
 */
#include "builder/StartUpStage.h"

#include "builder/BuildProblem.h"
#include "builder/InstallProgress.h"
#include "builder/InstallStage.h"
#include "builder/Stop.h"
#include "platform/Clock.h"
#include "provider/SSHRunner.h"
#include "provider/VultrAPI.h"

namespace StartUpStage {

QCoro::Task<BuildJob> run(BuildJob job, BuildRun run)
{
    // With no instance ID there is nothing to poll, so the job goes back to the create stage.
    if (!job.instanceID) {
        co_return run.advance(std::move(job), BuildStage::create);
    }

    VultrInstance instance;
    for (;;) {
        // Taken before the request, so time spent waiting for a slow reply still counts toward the
        // limit.
        const QDateTime asked = run.clock->now();
        auto reading = run.vultr->instance(*job.instanceID, run.token);
        instance = co_await reading;
        run.token.throwIfCancelled();
        if (instance.isReady()) {
            break;
        }
        // Measured from stageStarted rather than from this call, so time already spent in this
        // stage counts.
        if (run.secondsSince(job.stageStarted, asked) > run.timing.startupLimit) {
            throw Stop(BuildProblem::startUpTooSlow());
        }
        auto pausing = run.clock->sleep(run.timing.poll, run.token);
        co_await pausing;
    }

    if (job.ip != instance.mainIp) {
        // A new server may have an address an old one had, under another host key.
        run.ssh->forget(instance.mainIp);
        job.ip = instance.mainIp;
        // Saved before the SSH wait, so the new address is kept even when that wait throws.
        run.save(job);
    }
    const QString address = *job.ip;

    // The SSH limit starts here, whatever time the provider took.
    const QDateTime sshStarted = run.clock->now();
    for (;;) {
        const QDateTime asked = run.clock->now();
        auto reading = run.ssh->run(InstallProgress::readCommand, address, run.token);
        const SSHResult result = co_await reading;
        run.token.throwIfCancelled();
        // Any output counts as an answer, and its text is recorded as install progress before the
        // job moves on.
        if (result.isOutput()) {
            job = InstallStage::record(std::move(job), result.text(), run);
            co_return run.advance(std::move(job), BuildStage::install);
        }
        if (run.secondsSince(sshStarted, asked) > run.timing.sshLimit) {
            throw Stop(BuildProblem::serverUnreachable());
        }
        auto pausing = run.clock->sleep(run.timing.poll, run.token);
        co_await pausing;
    }
}

} // namespace StartUpStage
