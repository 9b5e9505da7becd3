/*
 * Reads the profile over SSH and has the tunnel side check it, then looks for local blockers and
 * tests reachability. After that it activates the profile and waits for a connection. After every
 * await the weak host is looked up again, because the tunnel side may be gone by then, and in that
 * case the run ends with nothing.
 */
#include "builder/TestStage.h"

#include "builder/Stop.h"
#include "platform/Cancelled.h"
#include "provider/SSHRunner.h"

namespace TestStage {

std::optional<BuildProblem> blocker(const BuildHost& host, bool canCancel)
{
    if (host.warpBlocking()) {
        return BuildProblem::warpBlocking(canCancel);
    }
    if (const auto name = host.otherVPNBlocking()) {
        return BuildProblem::otherVPNBlocking(*name, canCancel);
    }
    return std::nullopt;
}

namespace {

bool runsAlready(const BuildHost& host, const QByteArray& profile)
{
    // Exact byte comparison, so a profile that differs only in whitespace counts as not running.
    return host.currentProfile() == profile;
}

// A settled failure when the tunnel already runs the new server: it must not be deleted.
Outcome notWorkingFor(const BuildJob& job)
{
    return job.replacing ? Outcome::switchBack : Outcome::notWorking;
}

} // namespace

QCoro::Task<Outcome> run(BuildJob job, Inputs inputs)
{
    if (!job.ip || !job.instanceID || !inputs.host.get()) {
        co_return Outcome::nothing;
    }
    const CancelToken token = inputs.token;
    const QString address = *job.ip;

    auto reading = inputs.ssh->run(readCommand, address, token);
    const SSHResult result = co_await reading;
    token.throwIfCancelled();
    const BuildHost* host = inputs.host.get();
    if (!host) {
        co_return Outcome::nothing;
    }
    // A failed SSH read leaves the profile empty, and both that and a rejected profile end as
    // unreadable settings.
    const QByteArray profile = result.isOutput() ? result.text().toUtf8() : QByteArray();
    if (!result.isOutput() || !host->isValidProfile(profile)) {
        throw Stop(BuildProblem::settingsUnreadable());
    }

    // Cancel is offered only while the tunnel does not yet run this profile.
    if (const auto problem = blocker(*host, !runsAlready(*host, profile))) {
        throw Stop(*problem);
    }

    auto reaching = inputs.reach(address, token);
    const bool reachable = co_await reaching;
    token.throwIfCancelled();
    host = inputs.host.get();
    if (!host) {
        co_return Outcome::nothing;
    }
    if (!reachable) {
        // Only a server the tunnel never ran is reported as unreachable; one it already runs is
        // settled like a connection that failed.
        co_return runsAlready(*host, profile) ? notWorkingFor(job) : Outcome::unreachable;
    }

    try {
        auto activating = inputs.host.get()->activate(profile);
        co_await activating;
    } catch (...) {
        // The run's own cancellation wins over whatever the activation threw.
        if (token.isCancelled()) {
            throw Cancelled();
        }
        const std::exception_ptr failure = std::current_exception();
        host = inputs.host.get();
        QString message;
        try {
            // Rethrown so that a Cancelled thrown by the tunnel side can be told apart from other
            // failures, now that the token check above has ruled out the run's own cancellation.
            std::rethrow_exception(failure);
        } catch (const Cancelled&) {
            // The user dismissed the administrator prompt.
            message = host ? host->permissionMessage()
                           : BuildProblem::describe(failure, BuildProblem::activationFailedText);
        } catch (...) {
            message = BuildProblem::describe(failure, BuildProblem::activationFailedText);
        }
        throw Stop(BuildProblem::activationFailed(message));
    }
    if (token.isCancelled() || !inputs.host.get()) {
        co_return Outcome::nothing;
    }

    auto waiting = inputs.host.get()->waitUntilConnected(inputs.connectLimit, token);
    const bool connected = co_await waiting;
    host = inputs.host.get();
    if (token.isCancelled() || !host) {
        co_return Outcome::nothing;
    }
    if (connected) {
        co_return Outcome::connected;
    }
    // A blocker that appeared while waiting explains the failure better than not working would.
    // Cancel is not offered, because the profile is now active.
    if (const auto problem = blocker(*host, false)) {
        throw Stop(*problem);
    }
    co_return notWorkingFor(job);
}

} // namespace TestStage
