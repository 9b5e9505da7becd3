/*
 * Converts route modes to and from the words stored in settings and the desired-state file;
 * routeModeFromRaw searches allRouteModes through rawValue, so the two directions stay in step.
 */
#include "tunnel/RouteMode.h"

QString rawValue(RouteMode mode)
{
    switch (mode) {
    case RouteMode::Global:
        return QStringLiteral("global");
    case RouteMode::Smart:
        break;
    }
    return QStringLiteral("smart");
}

std::optional<RouteMode> routeModeFromRaw(const QString& raw)
{
    for (const RouteMode mode : allRouteModes) {
        if (raw == rawValue(mode)) {
            return mode;
        }
    }
    return std::nullopt;
}
