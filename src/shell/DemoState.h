#pragma once

#include "tunnel/ServerInfo.h"

#include <QString>
#include <QStringList>

class Clock;
class InterviewModel;
class ServerBuilder;
class TunnelModel;

// The canned states a demonstration or a screenshot shows ("--demo-state=<name>"): the tunnel
// model, the builder and the interview filled with fixed values, and the model marked as a
// demonstration so that its loops leave them alone. Nothing here writes a file or a setting.
namespace DemoState {

// What a state fills; the builder and the interview may be absent (their rows then show only
// the tunnel model's part).
struct Targets
{
    TunnelModel& model;
    ServerBuilder* builder = nullptr;
    InterviewModel* interview = nullptr;
};

// The server every state with a server shows.
[[nodiscard]] ServerInfo sampleServer();

// Every state with a name of its own; any other name shows the connected sample state.
[[nodiscard]] const QStringList& names();

// Marks the model as a demonstration, fills the state `name` (the time of the canned build is
// counted back from `clock`'s now) and shows the settings page for "settings" only.
void apply(const QString& name, Targets targets, const Clock& clock);

} // namespace DemoState
