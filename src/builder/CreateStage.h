#pragma once

#include "builder/BuildJob.h"
#include "builder/BuildRun.h"
#include "platform/CancelToken.h"
#include "provider/Region.h"
#include "provider/VultrPlan.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class VultrAPI;

// The first stage of a build: makes the server at the provider, or takes over one that an
// earlier run made before it could record it. Every server a job makes carries the tag
// "skerrow-" + the job's token, and nothing else does, so a server whose creation was never
// recorded (a crash or relaunch right after the provider accepted it) is found and adopted
// instead of made twice.
namespace CreateStage {

// What the provider offers, as the location choice found it.
struct Offer
{
    // The cheapest usable plan per location id.
    QHash<QString, VultrPlan> plans;
    // The operating-system image.
    std::optional<qint64> osID;
    // The usable locations, fastest first: where to go when the job's location is full.
    QList<Region> ranked;
};

struct Inputs
{
    // The server installer's text; without it no server is made.
    QString installScript;
    // The computer's name, in the name of the SSH key at the provider.
    QString deviceName;
    Offer offer;
    // Asks the provider again for the offer (after a relaunch there is none yet).
    std::function<QCoro::Task<Offer>(std::shared_ptr<VultrAPI> vultr, CancelToken token)> prepare;
    // Queues a server for deletion, for one made after the build was given up.
    std::function<void(const QString& instanceID)> discard;
};

// Ends with the job at start-up and the server's ID recorded; throws Stop with the problem to
// show, a VultrError of the provider, or Cancelled once the run is given up.
//
// A create request, and a lookup that follows one, are never broken off by the run's
// cancellation: the provider may already have acted on them. The stage waits for the answer and
// then queues a server made for a given-up build for deletion.
QCoro::Task<BuildJob> run(BuildJob job, BuildRun run, Inputs inputs);

// The provider tag of every server made for `job`.
QString tag(const BuildJob& job);
// "<product> – <computer>".
QString keyName(const QString& deviceName);
// "<product> – <city>".
QString label(const Region& region);
// Shown while the build goes on in another location than the chosen one.
QString movedNote(const Region& chosen, const Region& used);

} // namespace CreateStage
