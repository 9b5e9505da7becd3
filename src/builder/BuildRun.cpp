/*
 * Helpers that a run's stages share for advancing the saved job and timing their limits.
 */
#include "builder/BuildRun.h"

#include "platform/Clock.h"

BuildJob BuildRun::advance(BuildJob job, BuildStage stage) const
{
    job.stage = stage;
    job.stageStarted = clock->now();
    if (stage == BuildStage::install) {
        job.note.reset();
    }
    save(job);
    return job;
}

double BuildRun::secondsSince(const QDateTime& since, const QDateTime& at) const
{
    // A time that is invalid or earlier than the run's start counts from started instead.
    const QDateTime from = since.isValid() && since > started ? since : started;
    return static_cast<double>(from.msecsTo(at)) / 1000.0;
}
