#pragma once

#include "builder/BuildHost.h"
#include "builder/BuildTiming.h"
#include "builder/BuilderSeams.h"
#include "builder/ServerRelease.h"
#include "platform/BuildInfo.h"
#include "platform/CancelToken.h"
#include "provider/FunnelStep.h"
#include "provider/Region.h"
#include "tunnel/Diagnostics.h"
#include "tunnel/HealthTick.h"
#include "tunnel/HelperPaths.h"
#include "tunnel/HelperStatus.h"
#include "tunnel/OtherVPN.h"
#include "tunnel/Phase.h"
#include "tunnel/RouteMode.h"
#include "tunnel/ServerInfo.h"
#include "tunnel/SettingsTab.h"
#include "tunnel/TunnelServices.h"
#include "tunnel/TunnelWatchers.h"
#include "tunnel/WiFiLoginState.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class InterviewModel;
class MacHandoffFlow;
class QRCamera;
class SSHRunner;
class SecretStore;
class ServerBuilder;
class Settings;
class Updates;
class WakeSource;
class WiFiLogin;

// The application's one model of the tunnel. It never carries traffic: it tells the privileged
// helper what to do through the helper's desired-state file and learns what the helper does
// from its status file. Views observe the published values through their signals (and the
// model-wide changed()) and act through the operations. Main thread only.
class TunnelModel : public QObject, public BuildHost
{
    Q_OBJECT
public:
    // What the server builder is made with besides the state files (which the model makes over
    // its state folder) and the clock.
    struct BuilderParts
    {
        std::shared_ptr<SecretStore> secret;
        MakeVultr makeVultr;
        std::shared_ptr<SSHRunner> ssh;
        BuildTiming timing;
        // Both measure outside any tunnel, over the physical interface.
        MeasureLatency measure;
        CheckReach reach;
        // The server installer's text; empty when the application lacks it.
        QString installScript;
        // The sing-box release the installer fetches.
        ServerRelease release;
        QString deviceName;
        QList<Region> locations;
    };

    // Everything the model works with and owns, made by whoever makes the model: the application
    // builds the live set (LiveTunnelServices), tests the same set with fakes. The references
    // must outlive the model; the rest becomes the model's.
    struct Services
    {
        Settings& settings;
        Clock& clock;
        HelperPaths paths;
        // The application's identity: the diagnostics report names its version.
        BuildInfo build;
        // Acting for the user: administrator rights, the login item, alerts, the clipboard.
        TunnelServices acting;
        TunnelWatchers watchers;
        BuilderParts builder;
        // Where the usage milestones go (the model's and the builder's).
        FunnelStep::Sink milestones;
        // The updater wrapper (none: updating is off) and the camera reader (none: no camera)
        // the model owns.
        std::unique_ptr<Updates> updates;
        std::unique_ptr<QRCamera> camera;
        // Tells when the machine woke; none = never.
        WakeSource* wake = nullptr;
    };

    // Sets the published defaults, makes the builder, the interview, the hand-off receiver and
    // the Wi-Fi sign-in, loads the installed state, starts the health run loop, the network
    // check every 5 s and the pending deletions every hour, and listens for wakes. Never fails,
    // never waits; nothing is started before the event loop runs.
    explicit TunnelModel(Services services, QObject* parent = nullptr);
    ~TunnelModel() override;

    // How often the network check runs, and the pending deletions are retried.
    static constexpr std::chrono::seconds networkCheckEvery { 5 };
    static constexpr std::chrono::hours deletionRetryEvery { 1 };

    static const QString tunnelPausedKey; // "pausedForServerSetup"
    static const QString modeKey; // "mode"
    static const QString wifiPausedKey; // "pausedForWiFiSignIn"
    static const QString launchedKey; // "didAutoEnableOpenAtLogin"
    // The text of a failed write of the desired-state file.
    static const QString helperUnreachableText;

    // Why administrator rights are asked for.
    static const QString installPrompt; // a profile from the user or a build
    static const QString iPhoneInstallPrompt; // a server offered by an iPhone
    static const QString updatePrompt; // migration and update of the helper
    static const QString removePrompt;
    // The user texts of the import, the install and the login item.
    static const QString notAProfileText;
    static const QString filesMissingText;
    // The bundle's scripts could be changed by an account other than root and the user.
    static const QString filesExposedText;
    static const QString profileNotSavedText;
    static const QString cancelledText;
    static const QString migrationNeedsImportText;
    static const QString loginItemFailedText; // followed by the reason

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
    // The start of the current connection, for the status menu's "connected for".
    [[nodiscard]] const std::optional<QDateTime>& connectedSince() const { return m_connectedSince; }

    // Assignments of published values the views make.
    // The panel clears the error when the user dismisses it.
    void setLastError(const std::optional<QString>& error);
    // Both close the App tab's extra section and the add-device choices, on every assignment.
    void setShowSettings(bool show);
    void setSettingsTab(SettingsTab tab);
    void setSettingsShowsMore(bool shows);
    void setSettingsAddingDevice(bool adding);
    void setShowHandoff(bool show);
    // Starts the camera when it becomes true and stops it when it becomes false.
    void setShowScanner(bool show);

    // --- Other fields ---
    // Raised by every switch, mode change and install; a late result of an older one is dropped.
    [[nodiscard]] qint64 generation() const { return m_generation; }
    // The model shows a canned demonstration state; set by the shell before preview(), never
    // cleared.
    [[nodiscard]] bool demo() const { return m_demo; }
    void setDemo(bool demo) { m_demo = demo; }
    [[nodiscard]] bool refreshingNetwork() const { return m_refreshingNetwork; }
    [[nodiscard]] const HelperPaths& paths() const { return m_paths; }

    // --- What the model owns ---
    [[nodiscard]] ServerBuilder& builder() { return *m_builder; }
    [[nodiscard]] const ServerBuilder& builder() const { return *m_builder; }
    [[nodiscard]] InterviewModel& interview() { return *m_interview; }
    [[nodiscard]] Updates& updates() { return *m_updates; }
    // None when the model was made without a camera.
    [[nodiscard]] QRCamera* camera() { return m_camera.get(); }
    [[nodiscard]] MacHandoffFlow& handoffIn() { return *m_handoffIn; }
    [[nodiscard]] WiFiLogin& wifiLogin() { return *m_wifiLogin; }
    // The heartbeat, for what it counted.
    [[nodiscard]] const HealthTick& healthTick() const { return m_tick; }
    // The control API client; none when the model was made without one.
    [[nodiscard]] const HealthCheck* healthCheck() const { return m_watchers.health.get(); }

    // Re-tests the protocols so that the proxy moves to the fastest; busy meanwhile.
    void switchToFastestProtocol();
    // One WARP and other-VPN check, unless one runs or a demonstration shows.
    void refreshWarp();
    // Asks WARP to disconnect; busy meanwhile, and an error when WARP comes straight back.
    void disconnectWarp();
    // Asks the helper to restart the tunnel; false when the request could not be written.
    bool requestRestart() const;
    // The server stopped answering while the internet works: switches off, leaves the marker
    // for this server and tells the user. Nothing without an installed server.
    void turnOffForSilentServer();

    // --- Diagnostics ---
    // The report of the moment: versions, the helper's words, the tunnel, the last error, the
    // protocol delays (asked of the control API only while the tunnel is on), the server, WARP,
    // another VPN, the Wi-Fi sign-in and the network facts. Holds no secret: the control API's
    // secret, the profile's credentials and the provider key are blanked wherever they appear.
    QCoro::Task<Diagnostics> diagnostics();
    // Puts the report's text on the clipboard.
    QCoro::Task<> copyDiagnostics();
    // The machine's network facts as the report gives them.
    [[nodiscard]] Diagnostics::Network networkFacts() const;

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

    // --- Installing, updating and removing the helper ---
    // Installs the helper with `profile` behind the administrator prompt and, on success, makes
    // the profile the application's copy, reloads the installed state and raises the generation;
    // switches on when `turnOn`. The profile reaches the root script only as the path of a file
    // of the user's own (0600). Throws Cancelled when the prompt was dismissed, Admin::Failure
    // otherwise; on any failure the copy and the tunnel state stay as they were.
    QCoro::Task<> installProfile(QByteArray profile, QString prompt, bool turnOn);
    // installProfile in a task of its own with `busy` set; a failure lands in lastError. `then`
    // runs after a success.
    void install(QByteArray profile, QString prompt, bool turnOn, std::function<void()> then = {});
    // Runs the uninstall script behind the prompt; afterwards no server is installed and the
    // generation is raised, so a probe still in flight cannot report the removed tunnel. Does
    // nothing without the script. Throws as installProfile does.
    QCoro::Task<> removeHelper(QString prompt);
    // Asks the user, then removes the helper; a failure lands in lastError.
    void uninstall();
    // At launch: reinstalls the helper of an earlier version, or one whose scripts or engine
    // differ from the shipped ones (HelperFiles::outdated, cheap enough for the launch: it reads
    // the scripts and the engine's digests, never the engine), with the application's copy of the
    // profile. Return at once.
    void migrateLegacyHelperIfNeeded();
    void updateHelperIfNeeded();
    // The user's text for what an install or removal threw.
    static QString describe(const std::exception_ptr& error);

    // --- Importing a profile ---
    // Offers a hand-off link or a profile found on the clipboard, else lets the user choose a
    // file, and installs what was chosen; returns before the install ends.
    void importProfile();
    // The hand-off link of the installed profile (of a built-in sample in demo mode); none when
    // the copy cannot be read or cannot be carried by a link.
    [[nodiscard]] std::optional<QString> handoffCode() const;

    // --- Services for the server builder ---
    // Installs the profile and switches the tunnel on with it, with `busy` set meanwhile; every
    // error, a dismissed prompt included, reaches the caller unchanged.
    QCoro::Task<> activate(QByteArray profile) override;
    // Checks the deadline first, so no time left answers false even while connected.
    QCoro::Task<bool> waitUntilConnected(double seconds, CancelToken token) override;
    // The application's copy of the installed profile.
    [[nodiscard]] std::optional<QByteArray> currentProfile() const override { return profileCopy(); }
    // The application's own check of a profile's bytes (ServerProfile::isValid).
    [[nodiscard]] bool isValidProfile(const QByteArray& profile) const override;
    [[nodiscard]] bool warpBlocking() const override { return m_warpRunning; }
    [[nodiscard]] std::optional<QString> otherVPNBlocking() const override;
    [[nodiscard]] QString permissionMessage() const override;
    // When the tunnel is on but not working (failed, starting or reconnecting): switches it off,
    // marks it paused and returns once the helper reports it stopped. Otherwise, and in demo
    // mode, returns at once.
    QCoro::Task<> pauseBrokenTunnel() override;
    [[nodiscard]] bool tunnelPaused() const override { return m_tunnelPaused; }
    // Ends a pause: the tunnel comes back on when a helper is still installed.
    void endTunnelPause() override;

    // --- Login item ---
    // Once per install: opens the application at login unless it already does.
    void enableOpenAtLoginOnFirstLaunch();
    // Registers or unregisters the login item; openAtLogin then shows the real state.
    void setOpenAtLogin(bool on);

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

private:
    friend class HealthTick;

    // Plain assignments of the published values only the model's own steps and the health tick
    // make; views and tests reach these states through the operations or preview().
    void setPhase(const Phase& phase);
    // After storing a server, ends the interview (every writer goes through here).
    void setServer(const std::optional<ServerInfo>& server);
    void setBusy(bool busy);
    void setWarpRunning(bool running);
    void setOtherVPN(const std::optional<OtherVPN>& vpn);
    // Stored under "pausedForServerSetup" on every assignment.
    void setTunnelPaused(bool paused);
    void setConnectedSince(const std::optional<QDateTime>& since);

    // Plain assignments of the switch position and the mode, for the steps that restore or
    // clear them (loading, install, removal); they switch nothing and write nothing.
    void publishIsOn(bool on);
    void publishMode(RouteMode mode);
    void publishOpenAtLogin(bool on);

    void makeBuilder(BuilderParts parts);
    void makeHandoffIn();
    void makeWiFiLogin();
    void forwardChanges(QObject* part);
    void scannerFound(const QString& text);
    QCoro::Task<> runSwitchToFastestProtocol();
    QCoro::Task<> runRefreshWarp();
    QCoro::Task<> runDisconnectWarp();
    QCoro::Task<> runInstall(QByteArray profile, QString prompt, bool turnOn, std::function<void()> then);
    QCoro::Task<> runRemoval();
    // Installs `profile` behind `prompt` and turns the tunnel on, with `busy` set meanwhile: a
    // build's activation and the hand-off receiver's install.
    QCoro::Task<> installWhileBusy(QByteArray profile, QString prompt);
    // Every network check interval, one check (none while one runs or in demo mode).
    QCoro::Task<> runNetworkLoop();
    // Every hour, one more run over the pending deletions.
    static QCoro::Task<> runDeletionLoop(QPointer<ServerBuilder> builder, Clock* clock, CancelToken token);
    // The credentials that must never reach the report.
    QCoro::Task<QStringList> secretsForReport();
    // The phase in the report's words.
    [[nodiscard]] QString phasePhrase() const;

    Settings& m_settings;
    Clock& m_clock;
    HelperPaths m_paths;
    BuildInfo m_build;
    TunnelServices m_services;
    TunnelWatchers m_watchers;
    FunnelStep::Sink m_milestones;
    std::shared_ptr<SecretStore> m_secret;
    std::unique_ptr<QRCamera> m_camera;
    std::unique_ptr<Updates> m_updates;
    WakeSource* m_wake = nullptr;
    // Children of the model.
    ServerBuilder* m_builder = nullptr;
    InterviewModel* m_interview = nullptr;
    MacHandoffFlow* m_handoffIn = nullptr;
    WiFiLogin* m_wifiLogin = nullptr;
    HealthTick m_tick;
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
    qint64 m_generation = 0;
    bool m_demo = false;
};
