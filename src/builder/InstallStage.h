#pragma once

#include "builder/BuildJob.h"
#include "builder/BuildRun.h"

#include <QCoroTask>
#include <QString>

// The third stage of a build: follows the server installer through its progress file over SSH
// until it reports "done", gives up with "failed:", or the server stays silent or makes no
// progress for too long.
namespace InstallStage {

// Ends with the job at test once the installer is done, or back at start-up when the job has no
// address. Throws Stop with the problem to show, or Cancelled once the run is given up.
QCoro::Task<BuildJob> run(BuildJob job, BuildRun run);

// Records a progress step read from the server in the job and saves it. Text that is no step,
// or the step the job already holds, changes nothing, so a step keeps the time it was first seen.
BuildJob record(BuildJob job, const QString& text, const BuildRun& run);

} // namespace InstallStage
