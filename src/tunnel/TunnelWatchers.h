#pragma once

#include "platform/Browser.h"
#include "platform/CancelToken.h"
#include "tunnel/CaptivePortal.h"
#include "tunnel/HealthCheck.h"
#include "tunnel/NetworkCheck.h"
#include "tunnel/Notifier.h"

#include <QCoroTask>
#include <QUrl>

#include <functional>
#include <memory>

// The watchers the tunnel model owns, made by whoever makes the model, with the outside world
// they reach already in them: the control API client, the WARP and other-VPN check, the
// notification centre, and what the Wi-Fi sign-in needs besides the model itself. Each one left
// out makes its part inert: no API calls, no network checks, no notifications, a sign-in probe
// that never tells.
struct TunnelWatchers
{
    std::unique_ptr<HealthCheck> health;
    std::unique_ptr<NetworkCheck> network;
    std::shared_ptr<Notifier> notices;
    // The captive-portal probe, around the tunnel.
    std::function<QCoro::Task<CaptivePortal::Result>(CancelToken token)> captiveProbe;
    // Where the sign-in page is opened (it must outlive the model), and the page: the
    // captive-portal detection page, which a captive network replaces by its sign-in.
    Browser* browser = nullptr;
    QUrl loginPage;
};
