#pragma once

#include "platform/BuildInfo.h"
#include "platform/LiveClock.h"
#include "platform/NetworkInterfaces.h"

// The real world as the platform layer knows it, built in this one place: the clock that counts
// suspended time, the bundled build identity and this machine's network interface table. No
// other code picks a live clock, identity or interface table on its own; everything takes them
// as arguments, so a test that forgets one fails to compile instead of reaching the real world.
// The application's composition point makes one and keeps it for the whole run (programs that
// run one live probe, such as test helpers, make their own).
class LiveServices
{
public:
    LiveServices();
    // The same with another identity (a demonstration runs under one of its own).
    explicit LiveServices(BuildInfo build);
    LiveServices(const LiveServices&) = delete;
    LiveServices& operator=(const LiveServices&) = delete;

    [[nodiscard]] Clock& clock() { return m_clock; }
    [[nodiscard]] const BuildInfo& build() const { return m_build; }
    [[nodiscard]] const NetworkInterfaces& interfaces() const { return m_interfaces; }

private:
    LiveClock m_clock;
    BuildInfo m_build;
    NetworkInterfaces m_interfaces;
};
