#pragma once

#include "tunnel/HelperPaths.h"
#include "tunnel/HelperStatus.h"
#include "tunnel/OtherVPN.h"
#include "tunnel/Phase.h"
#include "tunnel/RouteMode.h"
#include "tunnel/ServerInfo.h"
#include "tunnel/SettingsTab.h"
#include "tunnel/SilentServerWatch.h"
#include "tunnel/TunnelLinks.h"
#include "tunnel/TunnelWatchers.h"
#include "tunnel/WiFiLoginState.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

class Clock;
class Settings;
class WiFiLogin;

// The application's one model of the tunnel. It never carries traffic: it tells the privileged
// helper what to do through the helper's desired-state file and learns what the helper does
// from its status file. Views observe the published values through their signals (and the
// model-wide changed()) and act through the operations. Main thread only.
class TunnelModel : public QObject
{
    Q_OBJECT
public:
    // `settings` and `clock` must outlive the model. Reads "pausedForServerSetup" without
    // writing it back, then rebuilds the tunnel state from the helper's files.
    TunnelModel(Settings& settings, Clock& clock, HelperPaths paths, TunnelLinks links = {},
        TunnelWatchers watchers = {}, QObject* parent = nullptr);
    ~TunnelModel() override;

    static const QString tunnelPausedKey; // "pausedForServerSetup"
    static const QString modeKey; // "mode"
    static const QString wifiPausedKey; // "pausedForWiFiSignIn"
    // The text of a failed write of the desired-state file.
    static const QString helperUnreachableText;

    // --- Published state ---
    [[nodiscard]] bool isOn() const { return m_isOn; }
    [[nodiscard]] RouteMode mode() const { return m_mode; }
    [[nodiscard]] const Phase& phase() const { return m_phase; }
    [[nodiscard]] const std::optional<ServerInfo>& server() const { return m_server; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] const std::optional<QString>& lastError() const { return m_lastError; }
    [[nodiscard]] bool showSettings() const { return m_showSettings; }
    [[nodiscard]] SettingsTab settingsTab() const { return m_settingsTab; }
    [[nodiscard]] bool settingsShowsMore() const { return m_settingsShowsMore; }
    [[nodiscard]] bool settingsAddingDevice() const { return m_settingsAddingDevice; }
    [[nodiscard]] bool showHandoff() const { return m_showHandoff; }
    [[nodiscard]] bool showScanner() const { return m_showScanner; }
    [[nodiscard]] bool openAtLogin() const { return m_openAtLogin; }
    [[nodiscard]] bool warpRunning() const { return m_warpRunning; }
    [[nodiscard]] const std::optional<OtherVPN>& otherVPN() const { return m_otherVPN; }
    [[nodiscard]] bool tunnelPaused() const { return m_tunnelPaused; }
    // The start of the current connection, for the status menu's "connected for".
    [[nodiscard]] const std::optional<QDateTime>& connectedSince() const { return m_connectedSince; }

    void setPhase(const Phase& phase);
    // After storing a server, ends the interview (every writer goes through here).
    void setServer(const std::optional<ServerInfo>& server);
    void setBusy(bool busy);
    void setLastError(const std::optional<QString>& error);
    // Both close the App tab's extra section and the add-device choices, on every assignment.
    void setShowSettings(bool show);
    void setSettingsTab(SettingsTab tab);
    void setSettingsShowsMore(bool shows);
    void setSettingsAddingDevice(bool adding);
    void setShowHandoff(bool show);
    // Starts the camera when it becomes true and stops it when it becomes false.
    void setShowScanner(bool show);
    void setOpenAtLogin(bool on);
    void setWarpRunning(bool running);
    void setOtherVPN(const std::optional<OtherVPN>& vpn);
    // Stored under "pausedForServerSetup" on every assignment.
    void setTunnelPaused(bool paused);
    void setConnectedSince(const std::optional<QDateTime>& since);

    // --- Other fields ---
    [[nodiscard]] qint64 generation() const { return m_generation; }
    [[nodiscard]] int failures() const { return m_failures; }
    void setFailures(int failures) { m_failures = failures; }
    [[nodiscard]] const SilentServerWatch& silentWatch() const { return m_silentWatch; }
    SilentServerWatch& silentWatch() { return m_silentWatch; }
    [[nodiscard]] const QDateTime& lastCheck() const { return m_lastCheck; }
    void setLastCheck(const QDateTime& when) { m_lastCheck = when; }
    [[nodiscard]] bool demo() const { return m_demo; }
    void setDemo(bool demo) { m_demo = demo; }
    [[nodiscard]] bool refreshingNetwork() const { return m_refreshingNetwork; }
    void setRefreshingNetwork(bool refreshing) { m_refreshingNetwork = refreshing; }
    [[nodiscard]] const HelperPaths& paths() const { return m_paths; }

    // --- Owned watchers ---
    // The control API client; none when the model was made without one.
    [[nodiscard]] const HealthCheck* healthCheck() const { return m_watchers.health.get(); }
    [[nodiscard]] WiFiLogin& wifiLogin() { return *m_wifiLogin; }
    // Re-tests the protocols so that the proxy moves to the fastest; busy meanwhile.
    void switchToFastestProtocol();
    // One WARP and other-VPN check, unless one runs or a demonstration shows.
    void refreshWarp();
    // Asks WARP to disconnect; busy meanwhile, and an error when WARP comes straight back.
    void disconnectWarp();
    // The server stopped answering while the internet works: switches off, leaves the marker
    // for this server and tells the user. Nothing without an installed server. Called by the
    // health tick.
    void turnOffForSilentServer();

    // "Long ago": a lastCheck this old makes the next health tick probe at once.
    static QDateTime distantPast();

    // --- Switching ---
    // The power switch. With a helper installed it tells the helper and starts over; without
    // one, switching on starts the profile import. Never fails.
    void setOn(bool on);
    // The route-mode switch; tells the helper only while the tunnel is on.
    void setMode(RouteMode mode);
    // The first-launch interview shows: no server, no set-up page open, the interview not done.
    [[nodiscard]] bool interviewing() const;
    // A canned state for demonstrations; writes no file and no setting.
    void preview(const Phase& phase, const std::optional<ServerInfo>& server, bool on, RouteMode mode, bool warp,
        const std::optional<OtherVPN>& otherVPN, WiFiLoginState wifi);

    // --- The helper's files ---
    // Rebuilds mode, server, isOn and phase from the settings and the helper's files.
    void loadInstalledState();
    // Writes the desired word that follows from isOn and mode; a failure sets lastError.
    void writeDesired();
    // Asks the helper to restart the tunnel; false when the request could not be written.
    bool requestRestart() const;
    // A helper with a server is installed.
    [[nodiscard]] bool helperInstalled() const;
    // What the helper reports now (an unreadable file reads as empty text).
    [[nodiscard]] HelperStatus helperStatus() const;
    // Waits until the status file begins with "stopped", reading it at most 12 times, half a
    // second apart; gives up silently after the last read. Never throws.
    static QCoro::Task<> waitForTunnelStop(QString statusFile, Clock* clock);
    QCoro::Task<> waitForTunnelStop();

    // The application's own copy of the installed profile (0600 in the state folder).
    [[nodiscard]] std::optional<QByteArray> profileCopy() const;
    bool saveProfileCopy(const QByteArray& profile) const;

Q_SIGNALS:
    // Any published value changed.
    void changed();
    void isOnChanged();
    void modeChanged();
    void phaseChanged();
    void serverChanged();
    void busyChanged();
    void lastErrorChanged();
    void showSettingsChanged();
    void settingsTabChanged();
    void settingsShowsMoreChanged();
    void settingsAddingDeviceChanged();
    void showHandoffChanged();
    void showScannerChanged();
    void openAtLoginChanged();
    void warpRunningChanged();
    void otherVPNChanged();
    void tunnelPausedChanged();
    void connectedSinceChanged();

public:
    // Plain assignments of the switch position and the mode, for the steps that restore or
    // clear them (loading, install, removal); they switch nothing and write nothing.
    void publishIsOn(bool on);
    void publishMode(RouteMode mode);

private:
    void scannerFound(const QString& text);
    void makeWiFiLogin();
    QCoro::Task<> runSwitchToFastestProtocol();
    QCoro::Task<> runRefreshWarp();
    QCoro::Task<> runDisconnectWarp();

    Settings& m_settings;
    Clock& m_clock;
    HelperPaths m_paths;
    TunnelLinks m_links;
    TunnelWatchers m_watchers;
    WiFiLogin* m_wifiLogin = nullptr;
    // Cancelled when the model goes, which ends the work its operations started.
    CancelToken m_life;

    bool m_isOn = false;
    RouteMode m_mode = RouteMode::Smart;
    Phase m_phase = Phase::off();
    std::optional<ServerInfo> m_server;
    bool m_busy = false;
    std::optional<QString> m_lastError;
    bool m_showSettings = false;
    SettingsTab m_settingsTab = SettingsTab::Server;
    bool m_settingsShowsMore = false;
    bool m_settingsAddingDevice = false;
    bool m_showHandoff = false;
    bool m_showScanner = false;
    bool m_openAtLogin = false;
    bool m_warpRunning = false;
    std::optional<OtherVPN> m_otherVPN;
    bool m_tunnelPaused = false;
    std::optional<QDateTime> m_connectedSince;

    bool m_refreshingNetwork = false;
    int m_failures = 0;
    SilentServerWatch m_silentWatch;
    QDateTime m_lastCheck;
    qint64 m_generation = 0;
    bool m_demo = false;
};
