#pragma once

#include "platform/Admin.h"
#include "platform/LoginItem.h"
#include "platform/LogindWakeSource.h"
#include "platform/ProcessRelauncher.h"
#include "provider/FunnelStep.h"
#include "tunnel/TunnelModel.h"

#include <QNetworkAccessManager>
#include <QStringList>

#include <functional>
#include <memory>

class Browser;
class Clipboard;
class Dialogs;
class LiveProvider;
class LiveServices;
class Settings;

// The real world of the tunnel side, built in this one place on top of the platform's and the
// provider's live services, in the order the model needs it: the helper's folders, the
// administrator runner and the login item, the control API client, the WARP and other-VPN check,
// the notification centre, the outside probes (all bound to the physical interface), the
// network facts, the builder's keychain store, SSH runner and provider clients, the updater and
// the camera, and the wake source. The application's composition point makes one after its
// live services and keeps it for the whole run; tests build the same graph with fakes.
class LiveTunnelServices
{
public:
    // What the shell hands in: it owns the desktop seams (which live above this layer) and knows
    // the launch.
    struct Shell
    {
        Settings& settings;
        Dialogs& dialogs;
        Clipboard& clipboard;
        Browser& browser;
        // Brings the application to the front before the updater's dialogs.
        std::function<void()> bringToFront;
        // The launch arguments (a demonstration state turns the updater off).
        QStringList arguments;
        // Where the usage milestones go.
        FunnelStep::Sink milestones;
    };

    // `live`, `provider` and what `shell` refers to must outlive this and the model.
    LiveTunnelServices(LiveServices& live, LiveProvider& provider, Shell shell);
    LiveTunnelServices(const LiveTunnelServices&) = delete;
    LiveTunnelServices& operator=(const LiveTunnelServices&) = delete;
    ~LiveTunnelServices();

    // The services of the one model; the updater and the camera go to the model, so this is
    // called once.
    TunnelModel::Services services();
    // The model itself.
    std::unique_ptr<TunnelModel> makeModel();

    // The login name of the user this process runs as.
    static QString userName();
    // The folder of the helper's scripts shipped with this copy; empty when they are missing.
    static QString helperScripts();

private:
    LiveServices& m_live;
    LiveProvider& m_provider;
    Shell m_shell;
    Admin m_admin;
    LoginItem m_loginItem;
    ProcessRelauncher m_relauncher;
    QNetworkAccessManager m_network;
    LogindWakeSource m_wake;
};
