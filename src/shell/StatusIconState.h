#pragma once

#include "ui/TunnelIcon.h"

class Phase;

// What the status icon shows, decided in this order: a server being built (the tunnel may be
// off meanwhile) connects; a switched-on tunnel that WARP or another VPN stands in the way of
// warns, whatever its phase; otherwise the phase decides.
namespace StatusIconState {

struct Inputs
{
    bool building = false;
    bool on = false;
    bool warpRunning = false;
    bool otherVPN = false;
};

[[nodiscard]] TunnelIcon::State of(const Inputs& inputs, const Phase& phase);
// The phase alone.
[[nodiscard]] TunnelIcon::State ofPhase(const Phase& phase);

} // namespace StatusIconState
