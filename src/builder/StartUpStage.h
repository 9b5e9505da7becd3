#pragma once

#include "builder/BuildJob.h"
#include "builder/BuildRun.h"

#include <QCoroTask>

// The second stage of a build: waits until the provider reports the new server running, records
// its address, and waits until the server answers over SSH. A progress step the installer has
// already reported by then is recorded on the way.
namespace StartUpStage {

// Ends with the job at install, or back at create when it has no server yet. Throws Stop when
// the provider or the server takes too long, the provider's VultrError, or Cancelled once the
// run is given up.
QCoro::Task<BuildJob> run(BuildJob job, BuildRun run);

} // namespace StartUpStage
