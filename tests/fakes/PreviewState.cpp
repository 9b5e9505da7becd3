/*
 * Sets one part of a tunnel model's shown state by reading the current phase, server, warp state
 * and other-VPN value, changing one of them and passing all of them back through the model's
 * preview. The switch state, mode and Wi-Fi login state are read from the model and passed along
 * unchanged, so one call never disturbs values the test set before.
 */
#include "fakes/PreviewState.h"

#include "tunnel/TunnelModel.h"
#include "tunnel/WiFiLogin.h"

namespace PreviewState {

namespace {

// What the model shows now, for one value to be changed before it is previewed again.
struct Shown
{
    Phase phase;
    std::optional<ServerInfo> server;
    bool warp;
    std::optional<OtherVPN> otherVPN;
};

Shown shownBy(const TunnelModel& model)
{
    // Each call takes a fresh snapshot, so earlier calls' changes carry over.
    return { model.phase(), model.server(), model.warpRunning(), model.otherVPN() };
}

void show(TunnelModel& model, const Shown& shown)
{
    // isOn, mode and the Wi-Fi login state are always passed as the model currently reports them.
    model.preview(
        shown.phase, shown.server, model.isOn(), model.mode(), shown.warp, shown.otherVPN, model.wifiLogin().state());
}

} // namespace

void phase(TunnelModel& model, const Phase& phase)
{
    Shown shown = shownBy(model);
    shown.phase = phase;
    show(model, shown);
}

void server(TunnelModel& model, const std::optional<ServerInfo>& server)
{
    Shown shown = shownBy(model);
    shown.server = server;
    show(model, shown);
}

void warp(TunnelModel& model, bool running)
{
    Shown shown = shownBy(model);
    shown.warp = running;
    show(model, shown);
}

void otherVPN(TunnelModel& model, const std::optional<OtherVPN>& vpn)
{
    Shown shown = shownBy(model);
    shown.otherVPN = vpn;
    show(model, shown);
}

} // namespace PreviewState
