#include "tunnel/TunnelModel.h"

#include "platform/CallIfSet.h"
#include "platform/Cancelled.h"
#include "platform/Clock.h"
#include "platform/PrivateFile.h"
#include "platform/Publish.h"
#include "platform/Settings.h"
#include "tunnel/SilentServerNotice.h"
#include "tunnel/WiFiLogin.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>

#include <chrono>

namespace {

// Holds the centre for as long as the post takes.
QCoro::Task<> postSilentServerNotice(std::shared_ptr<Notifier> centre)
{
    co_await centre->postNow(
        SilentServerNotice::notificationID, SilentServerNotice::notificationTitle(), SilentServerNotice::notification);
}

} // namespace

const QString TunnelModel::tunnelPausedKey = QStringLiteral("pausedForServerSetup");
const QString TunnelModel::modeKey = QStringLiteral("mode");
const QString TunnelModel::wifiPausedKey = QStringLiteral("pausedForWiFiSignIn");
const QString TunnelModel::helperUnreachableText
    = QStringLiteral("Couldn't reach the helper. Try importing the profile again.");

TunnelModel::TunnelModel(
    Settings& settings, Clock& clock, HelperPaths paths, TunnelLinks links, TunnelWatchers watchers, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_clock(clock)
    , m_paths(std::move(paths))
    , m_links(std::move(links))
    , m_watchers(std::move(watchers))
    , m_tunnelPaused(settings.boolean(tunnelPausedKey))
    , m_lastCheck(distantPast())
{
    loadInstalledState();
    makeWiFiLogin();
}

TunnelModel::~TunnelModel()
{
    m_life.cancel();
}

void TunnelModel::makeWiFiLogin()
{
    const QPointer<TunnelModel> self(this);
    WiFiLogin::Links links;
    links.probe = m_watchers.captiveProbe;
    links.setTunnel = [self](bool on) {
        if (self) {
            self->setOn(on);
        }
    };
    links.tunnelIsOn = [self] { return self && self->isOn(); };
    links.waitForStop = [status = m_paths.status(), clock = &m_clock] { return waitForTunnelStop(status, clock); };
    if (Browser* browser = m_watchers.browser) {
        links.openLogin = [browser, page = m_watchers.loginPage] { browser->open(page); };
    }
    links.remember = [settings = &m_settings](bool paused) { settings->setBoolean(wifiPausedKey, paused); };
    // Made after the installed state is loaded, so that a pause shows only while the tunnel is off.
    const bool startPaused = m_settings.boolean(wifiPausedKey) && !m_isOn;
    m_wifiLogin = new WiFiLogin(std::move(links), startPaused, m_clock, std::chrono::seconds(3), 200, this);
    connect(m_wifiLogin, &WiFiLogin::changed, this, &TunnelModel::changed);
}

QDateTime TunnelModel::distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

void TunnelModel::publishIsOn(bool on)
{
    publish(this, m_isOn, on, &TunnelModel::isOnChanged);
}

void TunnelModel::publishMode(RouteMode mode)
{
    publish(this, m_mode, mode, &TunnelModel::modeChanged);
}

void TunnelModel::setPhase(const Phase& phase)
{
    publish(this, m_phase, phase, &TunnelModel::phaseChanged);
}

void TunnelModel::setServer(const std::optional<ServerInfo>& server)
{
    publish(this, m_server, server, &TunnelModel::serverChanged);
    if (server) {
        callIfSet(m_links.serverExists);
    }
}

void TunnelModel::setBusy(bool busy)
{
    publish(this, m_busy, busy, &TunnelModel::busyChanged);
}

void TunnelModel::setLastError(const std::optional<QString>& error)
{
    publish(this, m_lastError, error, &TunnelModel::lastErrorChanged);
}

void TunnelModel::setShowSettings(bool show)
{
    publish(this, m_showSettings, show, &TunnelModel::showSettingsChanged);
    setSettingsShowsMore(false);
    setSettingsAddingDevice(false);
}

void TunnelModel::setSettingsTab(SettingsTab tab)
{
    publish(this, m_settingsTab, tab, &TunnelModel::settingsTabChanged);
    setSettingsShowsMore(false);
    setSettingsAddingDevice(false);
}

void TunnelModel::setSettingsShowsMore(bool shows)
{
    publish(this, m_settingsShowsMore, shows, &TunnelModel::settingsShowsMoreChanged);
}

void TunnelModel::setSettingsAddingDevice(bool adding)
{
    publish(this, m_settingsAddingDevice, adding, &TunnelModel::settingsAddingDeviceChanged);
}

void TunnelModel::setShowHandoff(bool show)
{
    publish(this, m_showHandoff, show, &TunnelModel::showHandoffChanged);
}

void TunnelModel::setShowScanner(bool show)
{
    if (!publish(this, m_showScanner, show, &TunnelModel::showScannerChanged)) {
        return;
    }
    if (show) {
        // The camera may deliver a code after the model is gone; the callback must not keep the
        // model alive nor touch it then.
        callIfSet(m_links.startScanner, [self = QPointer<TunnelModel>(this)](QString text) {
            if (self) {
                self->scannerFound(text);
            }
        });
    } else {
        callIfSet(m_links.stopScanner);
    }
}

void TunnelModel::scannerFound(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid()) {
        return;
    }
    setShowScanner(false);
    callIfSet(m_links.receiveHandoff, url);
}

void TunnelModel::setOpenAtLogin(bool on)
{
    publish(this, m_openAtLogin, on, &TunnelModel::openAtLoginChanged);
}

void TunnelModel::setWarpRunning(bool running)
{
    publish(this, m_warpRunning, running, &TunnelModel::warpRunningChanged);
}

void TunnelModel::setOtherVPN(const std::optional<OtherVPN>& vpn)
{
    publish(this, m_otherVPN, vpn, &TunnelModel::otherVPNChanged);
}

void TunnelModel::setConnectedSince(const std::optional<QDateTime>& since)
{
    publish(this, m_connectedSince, since, &TunnelModel::connectedSinceChanged);
}

void TunnelModel::setTunnelPaused(bool paused)
{
    publish(this, m_tunnelPaused, paused, &TunnelModel::tunnelPausedChanged);
    m_settings.setBoolean(tunnelPausedKey, paused);
}

void TunnelModel::setOn(bool on)
{
    setTunnelPaused(false);
    if (helperInstalled()) {
        publishIsOn(on);
        ++m_generation;
        writeDesired();
        setPhase(on ? Phase::starting() : Phase::off());
        setConnectedSince(std::nullopt);
        m_failures = 0;
        m_silentWatch = SilentServerWatch();
        if (on) {
            m_settings.remove(SilentServerNotice::markerKey);
        }
        m_lastCheck = distantPast();
        m_wifiLogin->tunnelSwitched(on);
        callIfSet(m_links.tunnelSwitched, on);
    } else if (on) {
        callIfSet(m_links.importProfile);
    }
}

void TunnelModel::setMode(RouteMode mode)
{
    publishMode(mode);
    ++m_generation;
    m_settings.setString(modeKey, rawValue(mode));
    if (m_isOn) {
        setPhase(Phase::starting());
        writeDesired();
        m_lastCheck = distantPast();
    }
}

bool TunnelModel::interviewing() const
{
    const bool pageOpen = callIfSet(m_links.setupPageOpen);
    const bool shows = callIfSet(m_links.interviewShows);
    return !m_server && !pageOpen && shows;
}

void TunnelModel::preview(const Phase& phase, const std::optional<ServerInfo>& server, bool on, RouteMode mode,
    bool warp, const std::optional<OtherVPN>& otherVPN, WiFiLoginState wifi)
{
    setPhase(phase);
    setServer(server);
    publishIsOn(on);
    publishMode(mode);
    setWarpRunning(warp);
    setOtherVPN(otherVPN);
    m_wifiLogin->preview(wifi);
    callIfSet(m_links.previewWiFi, wifi);
    if (phase.is(Phase::Kind::Connected)) {
        // A connection of 2 h 14 min reads well in screenshots.
        setConnectedSince(m_clock.now().addSecs(-8040));
    }
}

void TunnelModel::loadInstalledState()
{
    publishMode(m_settings.string(modeKey) == QLatin1String("global") ? RouteMode::Global : RouteMode::Smart);

    const auto serverJson = PrivateFile::read(m_paths.installedServer());
    const auto installed = serverJson ? ServerInfo::fromJson(*serverJson) : std::nullopt;
    if (!installed) {
        setServer(std::nullopt);
        publishIsOn(false);
        setPhase(Phase::needsProfile());
        return;
    }
    setServer(installed);

    const auto desiredBytes = PrivateFile::read(m_paths.desired());
    const QString desired = desiredBytes ? QString::fromUtf8(*desiredBytes).trimmed() : QStringLiteral("off");
    // Any word but "off" counts as on: the helper was last told to run.
    publishIsOn(desired != QLatin1String("off"));
    if (const auto mode = routeModeFromRaw(desired)) {
        publishMode(*mode);
    }
    setPhase(m_isOn ? Phase::starting() : Phase::off());

    const auto marker = m_settings.string(SilentServerNotice::markerKey);
    const QString serverKey = SilentServerNotice::key(installed->server, installed->port);
    if (SilentServerNotice::showsAtLaunch(marker, serverKey, m_isOn)) {
        setPhase(Phase::turnedOff());
    }
}

void TunnelModel::writeDesired()
{
    QString word = QStringLiteral("off");
    if (m_isOn) {
        word = rawValue(m_mode);
    }
    // Atomic, so that the helper never reads half a word.
    QSaveFile file(m_paths.desired());
    const QByteArray bytes = word.toUtf8() + '\n';
    const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (!written) {
        setLastError(helperUnreachableText);
    }
}

bool TunnelModel::requestRestart() const
{
    QFile file(m_paths.restart());
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

bool TunnelModel::helperInstalled() const
{
    return QFileInfo::exists(m_paths.installedServer());
}

HelperStatus TunnelModel::helperStatus() const
{
    const auto bytes = PrivateFile::read(m_paths.status());
    return HelperStatus::parse(bytes ? QString::fromUtf8(*bytes) : QString());
}

QCoro::Task<> TunnelModel::waitForTunnelStop(QString statusFile, Clock* clock)
{
    // Nobody cancels this wait; the token only satisfies the clock's interface.
    const CancelToken token;
    for (int read = 0; read < 12; ++read) {
        const auto bytes = PrivateFile::read(statusFile);
        if (bytes && QString::fromUtf8(*bytes).startsWith(QLatin1String("stopped"))) {
            co_return;
        }
        try {
            co_await clock->sleep(std::chrono::milliseconds(500), token);
        } catch (const Cancelled&) {
            // A cut-short pause is no reason to stop waiting.
        }
    }
}

QCoro::Task<> TunnelModel::waitForTunnelStop()
{
    return waitForTunnelStop(m_paths.status(), &m_clock);
}

std::optional<QByteArray> TunnelModel::profileCopy() const
{
    return PrivateFile::read(m_paths.userProfile());
}

bool TunnelModel::saveProfileCopy(const QByteArray& profile) const
{
    return PrivateFile::write(m_paths.userProfile(), profile);
}

void TunnelModel::switchToFastestProtocol()
{
    runSwitchToFastestProtocol();
}

QCoro::Task<> TunnelModel::runSwitchToFastestProtocol()
{
    const QPointer<TunnelModel> self(this);
    setBusy(true);
    if (m_watchers.health) {
        try {
            auto retest = m_watchers.health->retestProtocols(m_life);
            co_await retest;
        } catch (const Cancelled&) {
            co_return;
        }
    }
    if (!self) {
        co_return;
    }
    // The next tick probes at once and picks up the protocol now in use.
    m_lastCheck = distantPast();
    setBusy(false);
}

void TunnelModel::refreshWarp()
{
    if (m_demo || m_refreshingNetwork || !m_watchers.network) {
        return;
    }
    m_refreshingNetwork = true;
    runRefreshWarp();
}

QCoro::Task<> TunnelModel::runRefreshWarp()
{
    const QPointer<TunnelModel> self(this);
    NetworkCheck& check = *m_watchers.network;
    try {
        auto warp = check.warpConnected(m_life);
        const bool running = co_await warp;
        if (!self) {
            co_return;
        }
        setWarpRunning(running);
        auto vpn = check.otherVPN(running, m_life);
        const auto found = co_await vpn;
        if (!self) {
            co_return;
        }
        setOtherVPN(found);
    } catch (const Cancelled&) {
        co_return;
    }
    m_refreshingNetwork = false;
}

void TunnelModel::disconnectWarp()
{
    runDisconnectWarp();
}

QCoro::Task<> TunnelModel::runDisconnectWarp()
{
    const QPointer<TunnelModel> self(this);
    setBusy(true);
    bool stillOn = false;
    if (m_watchers.network) {
        try {
            auto disconnect = m_watchers.network->disconnectWarp(m_life);
            stillOn = co_await disconnect;
        } catch (const Cancelled&) {
            co_return;
        }
        if (!self) {
            co_return;
        }
    }
    setWarpRunning(stillOn);
    if (stillOn) {
        setLastError(NetworkCheck::warpBackOnText);
    }
    m_failures = 0;
    m_lastCheck = distantPast();
    setBusy(false);
}

void TunnelModel::turnOffForSilentServer()
{
    if (!m_server) {
        return;
    }
    const QString serverKey = SilentServerNotice::key(m_server->server, m_server->port);
    setOn(false);
    m_settings.setString(SilentServerNotice::markerKey, serverKey);
    setPhase(Phase::turnedOff());
    if (m_watchers.notices) {
        // Not awaited: the turn-off is done before the notice is out.
        postSilentServerNotice(m_watchers.notices);
    }
}
