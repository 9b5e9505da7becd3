#pragma once

#include "tunnel/OtherVPN.h"
#include "tunnel/Phase.h"
#include "tunnel/ServerInfo.h"

#include <optional>

class TunnelModel;

// Puts a tunnel model's published state where a test needs it through the model's
// demonstration preview, which writes no file and no setting: each function changes one value
// and hands the others back to the preview as the model holds them. As with every preview, a
// connected phase dates the connection 8040 s before the clock's reading, on every call.
namespace PreviewState {

void phase(TunnelModel& model, const Phase& phase);
void server(TunnelModel& model, const std::optional<ServerInfo>& server);
void warp(TunnelModel& model, bool running);
void otherVPN(TunnelModel& model, const std::optional<OtherVPN>& vpn);

} // namespace PreviewState
