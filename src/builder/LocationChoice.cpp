#include "builder/LocationChoice.h"

#include "platform/Cancelled.h"
#include "platform/OnceSlot.h"
#include "provider/Vultr.h"

#include <QObject>

namespace {

// The measures still out and what they found. Shared with every measure, so one that ends after
// the gathering was given up writes into memory that is still there, and nobody reads it.
struct Gathering
{
    Latencies latencies;
    qsizetype open = 0;
    std::shared_ptr<OnceSlot<bool>> done = OnceSlot<bool>::make();
};

QCoro::Task<> measureOne(Region region, MeasureLatency measure, CancelToken token, std::shared_ptr<Gathering> gathering)
{
    std::optional<double> milliseconds;
    try {
        auto measuring = measure(region, token);
        milliseconds = co_await measuring;
    } catch (...) {
        // A measure that fails, or is given up, measured nothing.
    }
    if (milliseconds) {
        gathering->latencies.insert(region.id, *milliseconds);
    }
    if (--gathering->open == 0) {
        gathering->done->offer(true);
    }
}

} // namespace

QCoro::Task<Latencies> LocationChoice::measureAll(QList<Region> regions, MeasureLatency measure, CancelToken token)
{
    token.throwIfCancelled();
    if (regions.isEmpty()) {
        co_return Latencies();
    }
    auto gathering = std::make_shared<Gathering>();
    gathering->open = regions.size();
    // Every measure is started before any is waited for.
    for (const Region& region : std::as_const(regions)) {
        measureOne(region, measure, token, gathering);
    }
    QObject context;
    token.onCancel(&context, [gathering] { gathering->done->offer(false); });
    const bool finished = co_await gathering->done->wait();
    if (!finished || token.isCancelled()) {
        throw Cancelled();
    }
    co_return std::move(gathering->latencies);
}

QCoro::Task<LocationChoice::Prepared> LocationChoice::prepare(
    std::shared_ptr<VultrAPI> api, QList<Region> regions, MeasureLatency measure, CancelToken token)
{
    // The provider is asked one call after another, in a fixed order.
    token.throwIfCancelled();
    const QList<VultrPlan> plans = co_await api->plans(token);
    token.throwIfCancelled();
    const qint64 image = co_await api->ubuntuOSID(token);

    Prepared prepared;
    prepared.osID = image;
    QList<Region> usable;
    for (const Region& region : std::as_const(regions)) {
        token.throwIfCancelled();
        const QStringList available = co_await api->availablePlans(region.id, token);
        if (auto best = Vultr::cheapestPlan(plans, region.id, available)) {
            prepared.plans.insert(region.id, *best);
            usable.append(region);
        }
    }

    // A location without a usable plan is not measured.
    prepared.latencies = co_await measureAll(usable, measure, token);
    token.throwIfCancelled();
    prepared.ranked = Region::ranked(usable, prepared.latencies);
    if (!prepared.latencies.isEmpty()) {
        prepared.fastestID = prepared.ranked.first().id;
    }
    co_return prepared;
}

Region LocationChoice::preselect(const QList<Region>& ranked, const std::optional<Region>& preferred)
{
    if (preferred && ranked.contains(*preferred)) {
        return *preferred;
    }
    return ranked.first();
}
