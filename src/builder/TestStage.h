#pragma once

#include "builder/BuildHost.h"
#include "builder/BuildJob.h"
#include "builder/BuildProblem.h"
#include "builder/BuilderSeams.h"
#include "platform/CancelToken.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class SSHRunner;

// The last stage of a build: reads the profile the installer left on the new server, has the
// tunnel side check it, makes sure nothing on this machine would block the tunnel and that the
// server answers from this network, hands the profile to the tunnel side to install and switch
// on, and waits for the tunnel to connect. What the outcome means for the builder's records is
// the builder's to carry out; this stage only reaches the server and the tunnel side.
namespace TestStage {

// Reads the server profile, as root on the new server.
inline const QString readCommand = QStringLiteral("cat /etc/tunnel/profile.json");

struct Inputs
{
    BuildHost::Weak host;
    std::shared_ptr<SSHRunner> ssh;
    // Whether the server answers on port 443 from this network, outside any tunnel.
    CheckReach reach;
    // Seconds to wait for the tunnel to connect.
    double connectLimit = 90;
    CancelToken token;
};

// How the stage ended, when it did not throw.
enum class Outcome {
    // Nothing to settle: no server or tunnel side to test, or the run was given up after the
    // profile was handed over.
    nothing,
    // The tunnel connected with the new server.
    connected,
    // The new server does not answer from this network; the tunnel never ran it.
    unreachable,
    // The tunnel runs the new server's profile but does not work, and no other server was in use
    // before it.
    notWorking,
    // The tunnel runs the new server's profile but does not work, and it replaced a server:
    // switch back to that one.
    switchBack,
};

// Throws Stop with the problem to show (profile unreadable or rejected, a blocker, activation
// refused or failed), keeping the job at this stage, or Cancelled once the run is given up.
//
// The profile may already be the tunnel side's current one (the stage is run again after the
// hand-over, or after a relaunch): then the server is the one the tunnel runs, a blocker offers
// only "Try Again", and a server that does not answer is settled as not working (or switched
// back from) rather than deleted.
QCoro::Task<Outcome> run(BuildJob job, Inputs inputs);

// The problem of something on this machine that keeps the tunnel from working (Cloudflare WARP,
// another VPN), offering cancel when `canCancel`; none when nothing blocks.
std::optional<BuildProblem> blocker(const BuildHost& host, bool canCancel);

} // namespace TestStage
