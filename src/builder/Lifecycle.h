#pragma once

#include "builder/BuildJob.h"
#include "builder/BuildProblem.h"
#include "builder/SetupScreen.h"
#include "provider/Region.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The rules of a build's life outside its stages: when the set-up page may close, when a build
// may be stopped and what stopping it deletes, what a problem's button does, and where "Try
// Another Location" leads. The builder asks them with its state and carries out the answer.
//
// Two guards keep a server the tunnel may be using: while the switch-back problem shows (the
// tunnel may run the new server, and "profile.previous.json" holds the only copy of the old
// profile), and while a build at its test stage shows a problem that offers neither cancel nor
// delete (the tunnel already runs the new server's profile). There the build can be neither
// cancelled nor closed, so no way round through "Your new server is still there." exists.
namespace Lifecycle {

// The builder's state as these rules read it.
struct View
{
    const std::optional<SetupScreen>& screen;
    const std::optional<BuildJob>& job;
    // The screen and job are a canned demonstration.
    bool previewing = false;
};

// The switch-back problem shows.
bool switchingBack(const std::optional<SetupScreen>& screen);
// The test stage showed a problem that leaves the build only "Try Again".
bool heldAtTest(const View& view);

// Whether cancel() may stop the build and delete what it made: not for a demonstration, not at
// the test stage while it runs, and not while either guard above holds.
bool mayCancel(const View& view);

// What close() does.
enum class Closing {
    // The page stays as it is.
    nothing,
    // Drop the demonstration's screen and job; no file is touched.
    leavePreview,
    // Nothing of the build exists at the provider for sure: stop it as cancel() does.
    cancel,
    // The build's server exists: say so ("Your new server is still there.") instead of closing.
    keepServer,
    // No build: close the page.
    closePage,
};
Closing closing(const View& view);

// What stopping `job` must delete at the provider: its server, or while it is being created
// every server carrying its tag (one may exist whose ID was never learnt). None when neither.
std::optional<QString> leftover(const BuildJob& job);

// A new build in `region`, begun `now`, with a token of its own.
BuildJob newJob(const Region& region, const std::optional<QString>& replacing, const QDateTime& now);

// The location "Try Another Location" offers: the first ranked one other than the last tried,
// else the last tried, else the table's first; none only when all three are empty.
std::optional<Region> anotherLocation(
    const QList<Region>& ranked, const std::optional<Region>& lastTried, const QList<Region>& table);

// What a problem's button does.
enum class Step {
    nothing,
    cancel,
    getAPIKey,
    tryAnotherLocation,
    dismiss,
    // Continue the saved job at its stage.
    resume,
    // Check the saved key again and offer the locations.
    checkKeyAgain,
    // Drop the job's server and build again in its location.
    rebuild,
    // Switch the tunnel back to the previous server.
    switchBack,
};
Step step(BuildProblem::Action action, const BuildProblem& problem, bool hasJob);

} // namespace Lifecycle
