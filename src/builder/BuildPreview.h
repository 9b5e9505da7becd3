#pragma once

#include "provider/Region.h"
#include "provider/VultrPlan.h"

#include <QHash>
#include <QList>
#include <QString>

// The canned offer the demonstration and screenshot state shows: every location of the table,
// in table order, at one plan each, with fixed connect times.
namespace BuildPreview {

// One plan per location, keyed by its id: "vc2-1c-1gb", 1024 MB, 5 dollars a month, offered
// in that location alone.
QHash<QString, VultrPlan> plans(const QList<Region>& table);
// nrt 38, itm 44, icn 52, sgp 71 milliseconds.
Latencies latencies();

} // namespace BuildPreview
