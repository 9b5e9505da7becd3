/*
 * Maps the tunnel's inputs and phase to one state of the tray icon. A server being built, or a
 * switched-on tunnel that is blocked, overrides the phase.
 */
#include "shell/StatusIconState.h"

#include "tunnel/Phase.h"

namespace StatusIconState {

TunnelIcon::State of(const Inputs& inputs, const Phase& phase)
{
    if (inputs.building) {
        return TunnelIcon::State::Connecting;
    }
    if (inputs.on && (inputs.warpRunning || inputs.otherVPN)) {
        return TunnelIcon::State::Warning;
    }
    return ofPhase(phase);
}

TunnelIcon::State ofPhase(const Phase& phase)
{
    switch (phase.kind()) {
    case Phase::Kind::Connected:
        return TunnelIcon::State::Connected;
    case Phase::Kind::Starting:
    case Phase::Kind::Reconnecting:
        return TunnelIcon::State::Connecting;
    case Phase::Kind::NeedsProfile:
    case Phase::Kind::Off:
        return TunnelIcon::State::Disconnected;
    case Phase::Kind::BlockedByVPN:
    case Phase::Kind::Failed:
    case Phase::Kind::BlockedByWarp:
    case Phase::Kind::TurnedOff:
        return TunnelIcon::State::Warning;
    }
    // Reached only for a kind value outside the listed cases; the icon then shows disconnected.
    return TunnelIcon::State::Disconnected;
}

} // namespace StatusIconState
