/*
 * Builds the demonstration offer: one identical plan per table location and a fixed latency map
 * for four locations.
 */
#include "builder/BuildPreview.h"

namespace BuildPreview {

QHash<QString, VultrPlan> plans(const QList<Region>& table)
{
    QHash<QString, VultrPlan> plans;
    for (const Region& region : table) {
        // Keyed by id, so a repeated id keeps the last insert.
        plans.insert(region.id, VultrPlan { QStringLiteral("vc2-1c-1gb"), 1024, 5.0, { region.id } });
    }
    return plans;
}

Latencies latencies()
{
    return { { QStringLiteral("nrt"), 38.0 }, { QStringLiteral("itm"), 44.0 }, { QStringLiteral("icn"), 52.0 },
        { QStringLiteral("sgp"), 71.0 } };
}

} // namespace BuildPreview
