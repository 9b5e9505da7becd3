/*
 * Fills the tunnel model, and the builder and the interview when they are given, with a fixed
 * state chosen by name. rowFor maps the name to the tunnel model's part. apply marks demo mode
 * first and previews that row. It then hands setup names to previewBuilder and interview names to
 * the interview model, and finally shows or hides the settings page. Any name that matches no rule
 * falls back to the connected sample, with a server and the tunnel on.
 */
#include "shell/DemoState.h"

#include "builder/BuildJob.h"
#include "builder/BuildProblem.h"
#include "builder/ServerBuilder.h"
#include "builder/SetupScreen.h"
#include "interview/InterviewModel.h"
#include "platform/Clock.h"
#include "tunnel/OtherVPN.h"
#include "tunnel/Phase.h"
#include "tunnel/RouteMode.h"
#include "tunnel/TunnelModel.h"
#include "tunnel/WiFiLoginState.h"

#include <optional>

namespace DemoState {

namespace {

const QString interviewPrefix = QStringLiteral("interview-");

// The tunnel model's part of one state: the phase, whether the sample server is shown, the on
// switch, and the flags behind the warp, other-VPN and Wi-Fi login notices.
struct Row
{
    Phase phase;
    bool server;
    bool on;
    bool warp = false;
    std::optional<OtherVPN> otherVPN = std::nullopt;
    WiFiLoginState wifi = WiFiLoginState::None;
};

Phase connected()
{
    return Phase::connected(74, QStringLiteral("reality"));
}

// Names are tested in order and the first match wins.
Row rowFor(const QString& name)
{
    if (name == QLatin1String("warp")) {
        return { Phase::blockedByWarp(), true, true, true };
    }
    if (name == QLatin1String("vpn")) {
        return { Phase::blockedByVPN(QStringLiteral("ExpressVPN")), true, true, false,
            OtherVPN { QStringLiteral("ExpressVPN") } };
    }
    if (name == QLatin1String("wifi-login-waiting")) {
        return { Phase::off(), true, false, false, std::nullopt, WiFiLoginState::Waiting };
    }
    if (name == QLatin1String("wifi-login-paused")) {
        return { Phase::off(), true, false, false, std::nullopt, WiFiLoginState::Paused };
    }
    if (name == QLatin1String("off")) {
        return { Phase::off(), true, false };
    }
    if (name == QLatin1String("starting")) {
        return { Phase::starting(), true, true };
    }
    if (name == QLatin1String("reconnecting-wifi")) {
        return { Phase::reconnecting(), true, true, false, std::nullopt, WiFiLoginState::Needed };
    }
    if (name == QLatin1String("turned-off")) {
        return { Phase::turnedOff(), true, false };
    }
    // "setup-replace" is kept out of this rule, so it falls through to the connected row with a
    // server, while the builder shows its confirm screen with an instance id.
    if (name.startsWith(QLatin1String("setup-")) && name != QLatin1String("setup-replace")) {
        return { Phase::needsProfile(), false, false };
    }
    // Interview states, like the other setup states, show no server and a phase that needs a
    // profile.
    if (name.startsWith(interviewPrefix)) {
        return { Phase::needsProfile(), false, false };
    }
    // Every other name lands here, including "connected", "handoff", "settings" and any unknown
    // name.
    return { connected(), true, true };
}

// A build caught in its install stage; the times are counted back from now, so the screen shows a
// stage begun 50 s ago and a step begun 6 s ago.
BuildJob demoJob(const Region& region, const QDateTime& now)
{
    BuildJob job;
    job.region = region;
    job.stage = BuildStage::install;
    job.stageStarted = now.addSecs(-50);
    job.instanceID = QStringLiteral("demo");
    job.ip = QStringLiteral("203.0.113.10");
    job.installStep = 3;
    job.installLabel = QStringLiteral("Checking the cover site");
    job.installStepAt = now.addSecs(-6);
    return job;
}

// A setup name that matches no branch, or whose branch needs a region while the location table is
// empty, leaves the builder unchanged.
void previewBuilder(const QString& name, ServerBuilder& builder, const Clock& clock)
{
    const QList<Region>& table = builder.locations();
    if (name == QLatin1String("setup-connect")) {
        builder.preview(SetupScreen::connect(), std::nullopt, std::nullopt);
    } else if (name == QLatin1String("setup-building") && !table.isEmpty()) {
        builder.preview(SetupScreen::building(), demoJob(table.first(), clock.now()), std::nullopt);
    } else if (name == QLatin1String("setup-problem")) {
        BuildProblem problem;
        problem.message = QStringLiteral("Setup failed: Installing the tunnel didn't finish");
        problem.actions
            = { BuildProblem::Action::tryAgain, BuildProblem::Action::copyDetails, BuildProblem::Action::cancel };
        problem.retry = BuildProblem::Retry::rebuild;
        builder.preview(SetupScreen::problem(problem), std::nullopt, std::nullopt);
    } else if (name == QLatin1String("setup-replace") && !table.isEmpty()) {
        // This differs from setup-confirm only in the third argument: setup-replace passes an
        // instance id, and setup-confirm passes none.
        builder.preview(SetupScreen::confirm(table.first()), std::nullopt, QStringLiteral("demo"));
    } else if (name == QLatin1String("setup-confirm") && !table.isEmpty()) {
        builder.preview(SetupScreen::confirm(table.first()), std::nullopt, std::nullopt);
    }
}

} // namespace

ServerInfo sampleServer()
{
    return { QStringLiteral("Tokyo"), QStringLiteral("203.0.113.10"), 443 };
}

// The list is built on the first call and shared after that; apply never consults it, so a name
// missing from it still works.
const QStringList& names()
{
    static const QStringList all {
        QStringLiteral("connected"),
        QStringLiteral("warp"),
        QStringLiteral("vpn"),
        QStringLiteral("wifi-login-waiting"),
        QStringLiteral("wifi-login-paused"),
        QStringLiteral("off"),
        QStringLiteral("starting"),
        QStringLiteral("reconnecting-wifi"),
        QStringLiteral("turned-off"),
        QStringLiteral("setup-connect"),
        QStringLiteral("setup-building"),
        QStringLiteral("setup-problem"),
        QStringLiteral("setup-confirm"),
        QStringLiteral("setup-replace"),
        QStringLiteral("handoff"),
        QStringLiteral("interview-need"),
        QStringLiteral("interview-why"),
        QStringLiteral("interview-there"),
        QStringLiteral("interview-place"),
        QStringLiteral("settings"),
    };
    return all;
}

void apply(const QString& name, Targets targets, const Clock& clock)
{
    TunnelModel& model = targets.model;
    // First, so that the model's loops and checks leave the canned state alone from here on.
    model.setDemo(true);

    const Row row = rowFor(name);
    // Every state previews the Smart route mode; the sample server is attached only when the row's
    // server flag is set.
    model.preview(row.phase, row.server ? std::optional<ServerInfo>(sampleServer()) : std::nullopt, row.on,
        RouteMode::Smart, row.warp, row.otherVPN, row.wifi);

    // This needs both a builder and a setup name; without a builder, setup states show only the
    // tunnel part from rowFor.
    if (targets.builder && name.startsWith(QLatin1String("setup-"))) {
        previewBuilder(name, *targets.builder, clock);
    }
    // The hand-off screen is shown over the connected row, because "handoff" falls through to that
    // row in rowFor.
    if (name == QLatin1String("handoff")) {
        model.setShowHandoff(true);
    }
    // The interview gets the name without its prefix; for example, "interview-why" becomes "why".
    if (targets.interview && name.startsWith(interviewPrefix)) {
        targets.interview->preview(name.mid(interviewPrefix.size()));
    }
    // This runs for every name, so applying any other state also hides a settings page that was
    // shown before.
    model.setShowSettings(name == QLatin1String("settings"));
}

} // namespace DemoState
