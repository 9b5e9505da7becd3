#pragma once

#include <chrono>

// The builder's intervals and limits. A default-made value holds the live ones; tests pass
// their own so that waits of minutes run on a manual clock.
struct BuildTiming
{
    // The pause between two polls of the start-up and install stages.
    std::chrono::milliseconds poll { 2000 };
    // Seconds: the longest wait for the provider to report a new server ready.
    double startupLimit = 600;
    // Seconds: the longest wait for a new server to answer over SSH.
    double sshLimit = 300;
    // Seconds: the longest install without a new step.
    double stallLimit = 600;
    // Seconds: the longest wait for the tunnel to report connected.
    double connectLimit = 90;
    // The base delay of the pending-deletion retries.
    std::chrono::milliseconds deleteRetry { 20'000 };

    static BuildTiming live() { return {}; }

    friend bool operator==(const BuildTiming&, const BuildTiming&) = default;
};
