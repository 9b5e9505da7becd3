/*
 * Makes the job's server at the provider, or adopts one already carrying the job's tag. run first
 * looks the tag up, asks prepare for the offer when it is missing, registers the SSH key, then
 * tries the job's location followed by the other ranked ones. It moves on only when the provider
 * reports a location full. Create requests and the lookups around them run on a default token, so
 * cancellation is noticed only after their answer, and a server made meanwhile goes to discard.
 */
#include "builder/CreateStage.h"

#include "builder/BootScript.h"
#include "builder/BuildProblem.h"
#include "builder/Stop.h"
#include "platform/Brand.h"
#include "platform/Cancelled.h"
#include "provider/NewInstance.h"
#include "provider/SSHRunner.h"
#include "provider/VultrAPI.h"
#include "provider/VultrError.h"

namespace CreateStage {

namespace {

const QString dash = QStringLiteral(" \u2013 ");

// The servers carrying `tag`. Runs apart from the build's cancellation: a lookup after a create
// request must be answered to know whether that request made a server.
QCoro::Task<QStringList> lookUp(std::shared_ptr<VultrAPI> vultr, QString tag)
{
    // A default token, not the run's, so the listing is awaited to its answer even after the build
    // is given up.
    auto listing = vultr->instances(tag, CancelToken());
    co_return co_await listing;
}

// Records a server found by its tag as the job's, or queues it for deletion when the build was
// given up meanwhile.
BuildJob adopt(BuildJob job, const QString& id, const Region& region, const BuildRun& run, const Inputs& inputs)
{
    // Checked after the lookup answered: a server found for a given-up build is queued for
    // deletion before Cancelled is thrown.
    if (run.token.isCancelled()) {
        inputs.discard(id);
        throw Cancelled();
    }
    job.region = region;
    job.instanceID = id;
    return run.advance(std::move(job), BuildStage::startUp);
}

} // namespace

QString tag(const BuildJob& job)
{
    return QStringLiteral("skerrow-") + job.token;
}

QString keyName(const QString& deviceName)
{
    return Brand::name + dash + deviceName;
}

QString label(const Region& region)
{
    return Brand::name + dash + region.city;
}

QString movedNote(const Region& chosen, const Region& used)
{
    return chosen.city + QStringLiteral(" is full, using ") + used.city;
}

QCoro::Task<BuildJob> run(BuildJob job, BuildRun run, Inputs inputs)
{
    // No request reaches the provider when the installer text is empty.
    if (inputs.installScript.isEmpty()) {
        throw Stop(BuildProblem::installerMissing());
    }
    const QString serverTag = tag(job);

    // Only a job without a recorded ID looks for a tagged server; cancellation is checked only
    // once that lookup has answered.
    if (!job.instanceID) {
        auto looking = lookUp(run.vultr, serverTag);
        const QStringList found = co_await looking;
        if (!found.isEmpty()) {
            // Copied first: adopt takes the region by reference, and passing job.region could read
            // the job after it was moved into adopt's parameter.
            const Region region = job.region;
            co_return adopt(std::move(job), found.first(), region, run, inputs);
        }
        run.token.throwIfCancelled();
    }

    // After a relaunch the offer is empty; missing plans or a missing image both ask prepare
    // again.
    if (inputs.offer.plans.isEmpty() || !inputs.offer.osID) {
        auto preparing = inputs.prepare(run.vultr, run.token);
        inputs.offer = co_await preparing;
        run.token.throwIfCancelled();
    }

    QString publicKey;
    try {
        auto reading = run.ssh->publicKey();
        publicKey = co_await reading;
    } catch (...) {
        throw Stop(BuildProblem::sshKeyFailed());
    }
    run.token.throwIfCancelled();
    auto ensuring = run.vultr->ensureSSHKey(keyName(inputs.deviceName), publicKey, run.token);
    const QString keyID = co_await ensuring;

    // The job's location first, then the ranked ones without it: a job at B with ranked A, B, C
    // tries B, A, C.
    QList<Region> candidates { job.region };
    for (const Region& region : std::as_const(inputs.offer.ranked)) {
        if (region != job.region) {
            candidates.append(region);
        }
    }

    for (const Region& candidate : std::as_const(candidates)) {
        run.token.throwIfCancelled();
        const auto plan = inputs.offer.plans.constFind(candidate.id);
        // A location without a plan is skipped; with no image every candidate is skipped and the
        // stage ends with everyLocationFull.
        if (plan == inputs.offer.plans.constEnd() || !inputs.offer.osID) {
            continue;
        }
        NewInstance request { .region = candidate.id,
            .plan = plan->id,
            .osID = *inputs.offer.osID,
            .label = label(candidate),
            .sshKeyID = keyID,
            .userData = BootScript::make(candidate.city, inputs.installScript),
            .tag = serverTag };

        std::exception_ptr failure;
        std::optional<VultrError> providerError;
        QString id;
        try {
            // Not tied to the run's token: once sent, the request may have made a server.
            auto creating = run.vultr->createInstance(request, CancelToken());
            id = co_await creating;
        } catch (const VultrError& error) {
            providerError = error;
            failure = std::current_exception();
        }

        if (!failure) {
            // The new server's ID is known here, so a build given up during the request queues
            // that server for deletion.
            if (run.token.isCancelled()) {
                inputs.discard(id);
                throw Cancelled();
            }
            // The note names both cities only when the server went somewhere other than the chosen
            // location.
            if (candidate != job.region) {
                job.note = movedNote(job.region, candidate);
            }
            job.region = candidate;
            job.instanceID = id;
            co_return run.advance(std::move(job), BuildStage::startUp);
        }

        switch (providerError->kind()) {
        // A full location moves on to the next candidate.
        case VultrError::Kind::regionFull:
            continue;
        case VultrError::Kind::unreachable:
        case VultrError::Kind::other: {
            // The request may have reached the provider and made the server all the same.
            QStringList found;
            try {
                auto looking = lookUp(run.vultr, serverTag);
                found = co_await looking;
            } catch (...) {
            }
            if (!found.isEmpty()) {
                co_return adopt(std::move(job), found.first(), candidate, run, inputs);
            }
            std::rethrow_exception(failure);
        }
        default:
            std::rethrow_exception(failure);
        }
    }
    // Reached when every candidate was full or had no plan.
    throw Stop(BuildProblem::everyLocationFull());
}

} // namespace CreateStage
