#pragma once

#include <QDateTime>

#include <chrono>
#include <optional>

// The clock of the silent-server rule: the tunnel is turned off once its server has been silent
// for a minute while the internet outside the tunnel works. Every switch replaces it with a
// fresh one, which forgets any silence seen so far.
struct SilentServerWatch
{
    // How long a silence must last.
    static constexpr std::chrono::seconds limit { 60 };

    // When the current silence was first observed.
    std::optional<QDateTime> silentSince;

    // Feeds one observation; true means "turn the tunnel off now". Only a silent server with a
    // working internet keeps the clock running (an internet check that was not made counts as
    // not working); anything else starts it over. The clock is kept after it trips.
    bool observe(bool serverAnswers, std::optional<bool> internetWorks, const QDateTime& now);

    friend bool operator==(const SilentServerWatch& a, const SilentServerWatch& b) = default;
};
