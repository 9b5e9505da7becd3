#pragma once

#include <QString>

#include <array>
#include <optional>

// The routing the user chose and the helper runs. What each mode sends through the tunnel is
// decided by the helper's client configuration.
enum class RouteMode {
    Smart,
    Global,
};

// Every mode in the order the panel lists its route rows.
inline constexpr std::array<RouteMode, 2> allRouteModes { RouteMode::Smart, RouteMode::Global };

// The word stored in the settings and in the helper's desired-state file.
QString rawValue(RouteMode mode);
// The mode named by exactly that word; any other text (other case included) is none.
std::optional<RouteMode> routeModeFromRaw(const QString& raw);
