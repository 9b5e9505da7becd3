#pragma once

#include "platform/Browser.h"
#include "platform/CancelToken.h"
#include "platform/NetworkFacts.h"
#include "tunnel/CaptivePortal.h"
#include "tunnel/HealthCheck.h"
#include "tunnel/NetworkCheck.h"
#include "tunnel/Notifier.h"

#include <QCoroTask>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// The watchers the tunnel model owns, made by whoever makes the model, with the outside world
// they reach already in them: the control API client, the WARP and other-VPN check, the
// notification centre, the check that the internet outside the tunnel works, and what the Wi-Fi
// sign-in needs besides the model itself. Each one left out makes its part inert: no API calls
// (so no probes either), no network checks, no notifications, an internet that never counts as
// working (so a silent server is never turned off), a sign-in probe that never tells.
struct TunnelWatchers
{
    std::unique_ptr<HealthCheck> health;
    std::unique_ptr<NetworkCheck> network;
    std::shared_ptr<Notifier> notices;
    // The captive-portal probe, around the tunnel.
    std::function<QCoro::Task<CaptivePortal::Result>(CancelToken token)> captiveProbe;
    // One TCP connection to the outside web host, port 443, over the physical interface (around
    // the tunnel): whether the internet outside the tunnel works. Throws Cancelled on `token`.
    std::function<QCoro::Task<bool>(CancelToken token)> outsideCheck;
    // Where the diagnostics report reads the network facts; none = no facts.
    std::optional<NetworkFacts> networkFacts;
    // Where the sign-in page is opened (it must outlive the model), and the page: the
    // captive-portal detection page, which a captive network replaces by its sign-in.
    Browser* browser = nullptr;
    QUrl loginPage;
};
