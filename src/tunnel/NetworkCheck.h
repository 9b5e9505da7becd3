#pragma once

#include "platform/CancelToken.h"
#include "tunnel/NetworkSampler.h"
#include "tunnel/OtherVPN.h"
#include "tunnel/Warp.h"

#include <QCoroTask>

#include <memory>
#include <optional>

class Clock;

// What keeps the tunnel from working: Cloudflare WARP connected, or another VPN that has taken
// over the routes. One check asks WARP first and looks for another VPN only while WARP is not
// connected; a VPN counts only when two looks in a row see it under the same name, and a
// connected WARP makes that memory start over. The tunnel model runs one check at a time and
// publishes each answer as it comes.
class NetworkCheck
{
public:
    // `clock` must outlive the check.
    NetworkCheck(Warp warp, NetworkSampler sampler, Clock& clock);

    // The text shown when WARP connects again right after it was asked to disconnect.
    static const QString warpBackOnText;

    QCoro::Task<bool> warpConnected(CancelToken token = {});
    // The confirmed other VPN, given what warpConnected() just answered.
    QCoro::Task<std::optional<OtherVPN>> otherVPN(bool warpRunning, CancelToken token = {});
    // Asks WARP to disconnect, gives it 2 s, and answers whether it is connected after all.
    QCoro::Task<bool> disconnectWarp(CancelToken token = {});

    struct Core;

private:
    std::shared_ptr<Core> m_core;
};
