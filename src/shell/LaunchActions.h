#pragma once

#include "shell/DemoState.h"
#include "shell/LaunchArguments.h"

class Clock;
class TunnelApp;

// The last step of the launch: what the launch arguments ask for, in order: the timed flags, the
// demonstration state (with its appearance and the panel opening a second later), then the
// settings page's timed opening and closing. Every timed action holds the application (or the
// model) weakly: it does nothing once that is gone.
namespace LaunchActions {

void run(const LaunchArguments& arguments, TunnelApp& app, DemoState::Targets targets, const Clock& clock);

} // namespace LaunchActions
