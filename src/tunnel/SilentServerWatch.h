#pragma once

#include <QDateTime>

#include <optional>

// The clock of the silent-server rule. Every switch replaces it with a fresh one, which forgets
// any silence seen so far.
struct SilentServerWatch
{
    // When the current silence was first observed.
    std::optional<QDateTime> silentSince;

    friend bool operator==(const SilentServerWatch& a, const SilentServerWatch& b) = default;
};
