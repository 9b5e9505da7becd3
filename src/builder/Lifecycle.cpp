/*
 * Answers the builder's questions about a build outside its stages, from a View of its screen and
 * job: whether cancel may stop it, what closing does, what stopping deletes, which location to
 * offer next and what each problem button leads to. switchingBack and heldAtTest are the two
 * guards that both mayCancel and closing apply.
 */
#include "builder/Lifecycle.h"

#include "builder/CreateStage.h"
#include "builder/PendingDeletions.h"

using Action = BuildProblem::Action;
using Retry = BuildProblem::Retry;

namespace Lifecycle {

bool switchingBack(const std::optional<SetupScreen>& screen)
{
    const BuildProblem* problem = screen ? screen->buildProblem() : nullptr;
    return problem && problem->retry == Retry::switchBack;
}

bool heldAtTest(const View& view)
{
    const BuildProblem* problem = view.screen ? view.screen->buildProblem() : nullptr;
    // Held only at the test stage with a problem whose actions include neither cancel nor
    // deleteServer.
    return problem && view.job && view.job->stage == BuildStage::test && !problem->actions.contains(Action::cancel)
        && !problem->actions.contains(Action::deleteServer);
}

bool mayCancel(const View& view)
{
    // A held test problem offers no way to stop, but a caller may still ask.
    if (view.previewing || switchingBack(view.screen) || heldAtTest(view)) {
        return false;
    }
    // A building screen at the test stage also refuses cancel, even without a problem.
    const bool buildingTest = view.screen && view.screen->is(SetupScreen::Kind::building) && view.job
        && view.job->stage == BuildStage::test;
    return !buildingTest;
}

Closing closing(const View& view)
{
    // Checked before the preview, so a running build never closes.
    if (view.screen && view.screen->is(SetupScreen::Kind::building)) {
        return Closing::nothing;
    }
    if (view.previewing) {
        return Closing::leavePreview;
    }
    // The problem stays where stopping the build could delete the server the tunnel runs.
    if (switchingBack(view.screen) || heldAtTest(view)) {
        return Closing::nothing;
    }
    if (!view.job) {
        return Closing::closePage;
    }
    // A recorded server makes closing report it instead of closing; without one the build is
    // stopped as cancel does.
    return view.job->instanceID ? Closing::keepServer : Closing::cancel;
}

std::optional<QString> leftover(const BuildJob& job)
{
    if (job.instanceID) {
        return job.instanceID;
    }
    // Without an ID at create, the tag prefix plus the job's tag stands for every server carrying
    // that tag.
    if (job.stage == BuildStage::create) {
        return PendingDeletions::tagPrefix + CreateStage::tag(job);
    }
    // Past creation without an ID the server is known to be gone.
    return std::nullopt;
}

BuildJob newJob(const Region& region, const std::optional<QString>& replacing, const QDateTime& now)
{
    BuildJob job;
    job.region = region;
    job.stage = BuildStage::create;
    job.stageStarted = now;
    job.replacing = replacing;
    return job;
}

std::optional<Region> anotherLocation(
    const QList<Region>& ranked, const std::optional<Region>& lastTried, const QList<Region>& table)
{
    // Ranked A, B with last tried A gives B; ranked A alone with last tried A gives A.
    for (const Region& region : ranked) {
        if (!lastTried || region != *lastTried) {
            return region;
        }
    }
    if (lastTried) {
        return lastTried;
    }
    if (!table.isEmpty()) {
        return table.first();
    }
    return std::nullopt;
}

Step step(Action action, const BuildProblem& problem, bool hasJob)
{
    switch (action) {
    case Action::tryAgain:
        switch (problem.retry) {
        case Retry::resume:
            // A resume without a saved job falls back to checking the key again.
            return hasJob ? Step::resume : Step::checkKeyAgain;
        case Retry::rebuild:
            return Step::rebuild;
        case Retry::restart:
            return Step::checkKeyAgain;
        case Retry::switchBack:
            return Step::switchBack;
        }
        // Reached only for a retry value outside the enum's cases.
        return Step::nothing;
    case Action::cancel:
    case Action::deleteServer:
        return Step::cancel;
    case Action::copyDetails:
    case Action::openBilling:
        // The set-up page acts for these.
        return Step::nothing;
    case Action::getAPIKey:
        return Step::getAPIKey;
    case Action::tryAnotherLocation:
        return Step::tryAnotherLocation;
    case Action::dismiss:
        return Step::dismiss;
    }
    return Step::nothing;
}

} // namespace Lifecycle
