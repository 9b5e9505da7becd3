#pragma once

#include "builder/BuilderSeams.h"
#include "platform/CancelToken.h"
#include "provider/Region.h"
#include "provider/VultrAPI.h"
#include "provider/VultrPlan.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// Which locations can take a server, at what price, and how fast each one answers from here.
class LocationChoice
{
public:
    // What one preparation found; the builder publishes it in one go.
    struct Prepared
    {
        // The provider's operating-system image the server is built on.
        qint64 osID = 0;
        // The cheapest usable plan per location id; only locations that have one appear.
        QHash<QString, VultrPlan> plans;
        // The usable locations, measured ones first by lower latency, then the unmeasured, in
        // the order given for every tie.
        QList<Region> ranked;
        // The first ranked location's id when anything was measured.
        std::optional<QString> fastestID;
        // Milliseconds by location id; a location not measured, or whose measure failed, has
        // none.
        Latencies latencies;
    };

    // Asks the provider, one call after another, for the plans, the image and each location's
    // availability (in the order of `regions`), then measures every usable location at once.
    // A provider error ends it at once and is passed on unchanged; a cancelled `token` throws
    // Cancelled. Nothing is kept between calls.
    static QCoro::Task<Prepared> prepare(
        std::shared_ptr<VultrAPI> api, QList<Region> regions, MeasureLatency measure, CancelToken token);

    // Measures every location side by side, so the wait is that of the slowest one, not the
    // sum. Ends when every measure has ended; a cancelled `token` ends it at once with
    // Cancelled, and whatever a measure still delivers is dropped.
    static QCoro::Task<Latencies> measureAll(QList<Region> regions, MeasureLatency measure, CancelToken token);

    // The location the confirm screen starts on: `preferred` when it is ranked, else the first
    // ranked. `ranked` must not be empty.
    static Region preselect(const QList<Region>& ranked, const std::optional<Region>& preferred);
};
