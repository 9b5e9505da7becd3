#include "tunnel/TunnelModel.h"

#include "handoff/Handoff.h"
#include "platform/Admin.h"
#include "platform/Brand.h"
#include "platform/CallIfSet.h"
#include "platform/Cancelled.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/LoginItem.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"
#include "platform/Publish.h"
#include "platform/Settings.h"
#include "tunnel/HelperFiles.h"
#include "tunnel/ServerProfile.h"
#include "tunnel/SilentServerNotice.h"
#include "tunnel/WiFiLogin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>
#include <QUuid>

#include <chrono>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Holds the centre for as long as the post takes.
QCoro::Task<> postSilentServerNotice(std::shared_ptr<Notifier> centre)
{
    co_await centre->postNow(
        SilentServerNotice::notificationID, SilentServerNotice::notificationTitle(), SilentServerNotice::notification);
}

// A file the user named (a chosen profile), read no further than `limit` + 1 bytes, so that an
// oversized one is seen as such without being read whole. Only a regular file is read: a pipe
// or a device would never end. None when it cannot be read.
std::optional<QByteArray> readChosenFile(const QString& path, qsizetype limit)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st
    {
    };
    QByteArray bytes;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    while (ok && bytes.size() <= limit) {
        char buffer[16384];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        bytes.append(buffer, n);
    }
    ::close(fd);
    if (!ok) {
        return std::nullopt;
    }
    return bytes.left(limit + 1);
}

} // namespace

const QString TunnelModel::tunnelPausedKey = QStringLiteral("pausedForServerSetup");
const QString TunnelModel::modeKey = QStringLiteral("mode");
const QString TunnelModel::wifiPausedKey = QStringLiteral("pausedForWiFiSignIn");
const QString TunnelModel::launchedKey = QStringLiteral("didAutoEnableOpenAtLogin");
const QString TunnelModel::helperUnreachableText
    = QStringLiteral("Couldn't reach the helper. Try importing the profile again.");

const QString TunnelModel::installPrompt = Brand::name + QStringLiteral(" needs to install its network helper.");
const QString TunnelModel::iPhoneInstallPrompt
    = Brand::name + QStringLiteral(" needs to install your iPhone's server.");
const QString TunnelModel::updatePrompt = Brand::name + QStringLiteral(" needs to update its network helper.");
const QString TunnelModel::removePrompt = Brand::name + QStringLiteral(" wants to remove its network helper.");
const QString TunnelModel::notAProfileText
    = QStringLiteral("That file isn't a ") + Brand::name + QStringLiteral(" profile.");
const QString TunnelModel::filesMissingText = QStringLiteral("The app's files are missing.");
const QString TunnelModel::profileNotSavedText = QStringLiteral("The profile couldn't be saved.");
const QString TunnelModel::cancelledText = QStringLiteral("The operation was cancelled.");
const QString TunnelModel::migrationNeedsImportText
    = QStringLiteral("Import your server profile again to finish updating ") + Brand::name + QLatin1Char('.');
const QString TunnelModel::loginItemFailedText = QStringLiteral("Couldn't change login item: ");

TunnelModel::TunnelModel(Settings& settings, Clock& clock, HelperPaths paths, TunnelServices services,
    TunnelLinks links, TunnelWatchers watchers, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_clock(clock)
    , m_paths(std::move(paths))
    , m_services(std::move(services))
    , m_links(std::move(links))
    , m_watchers(std::move(watchers))
    , m_openAtLogin(m_services.loginItem.enabled())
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

void TunnelModel::publishOpenAtLogin(bool on)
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
        importProfile();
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

// --- Installing, updating and removing the helper ---

QString TunnelModel::describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Admin::Failure& failure) {
        return failure.errorDescription();
    } catch (const Cancelled&) {
        return cancelledText;
    } catch (...) {
        return Admin::genericFailure;
    }
}

QCoro::Task<> TunnelModel::installProfile(QByteArray profile, QString prompt, bool turnOn)
{
    const QString resources = m_services.resources;
    const QString script = resources + QStringLiteral("/install-helper.sh");
    if (resources.isEmpty() || !QFileInfo(script).isFile()) {
        throw Admin::Failure(filesMissingText);
    }
    const QString stateDir = m_paths.stateDir();
    if (!Paths::makePrivateDir(stateDir)) {
        throw Admin::Failure(profileNotSavedText);
    }

    // The profile travels to the root script as the path of a file of the user's own, never as
    // text in a command: it came from a remote server or another device.
    const QString temporary
        = stateDir + QStringLiteral("/profile.json.new-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QFile file(temporary);
        const bool written
            = file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            && file.write(profile) == profile.size() && file.flush();
        if (!written) {
            file.close();
            QFile::remove(temporary);
            throw Admin::Failure(profileNotSavedText);
        }
    }

    const QString copy = m_paths.userProfile();
    const QStringList command { QStringLiteral("/bin/bash"), script, resources, temporary, m_services.userName };
    const QPointer<TunnelModel> self(this);
    try {
        auto run = m_services.admin.run(command, prompt);
        co_await run;
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
    // The helper now runs this profile: keep it even when the model went meanwhile.
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(copy).constData()) != 0) {
        QFile::remove(temporary);
        throw Admin::Failure(profileNotSavedText);
    }
    if (!self) {
        co_return;
    }
    loadInstalledState();
    ++m_generation;
    if (turnOn) {
        setOn(true);
    }
}

void TunnelModel::install(QByteArray profile, QString prompt, bool turnOn, std::function<void()> then)
{
    runInstall(std::move(profile), std::move(prompt), turnOn, std::move(then));
}

QCoro::Task<> TunnelModel::runInstall(QByteArray profile, QString prompt, bool turnOn, std::function<void()> then)
{
    const QPointer<TunnelModel> self(this);
    setBusy(true);
    std::exception_ptr error;
    try {
        auto task = installProfile(std::move(profile), std::move(prompt), turnOn);
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    if (!error && then) {
        // The callback decides for itself whether the model is still there.
        then();
    }
    if (!self) {
        co_return;
    }
    if (error) {
        setLastError(describe(error));
    }
    setBusy(false);
}

QCoro::Task<> TunnelModel::removeHelper(QString prompt)
{
    const QString script = m_services.resources + QStringLiteral("/uninstall-helper.sh");
    if (m_services.resources.isEmpty() || !QFileInfo(script).isFile()) {
        co_return;
    }
    const QPointer<TunnelModel> self(this);
    setBusy(true);
    try {
        auto run = m_services.admin.run({ QStringLiteral("/bin/bash"), script }, prompt);
        co_await run;
    } catch (...) {
        if (self) {
            setBusy(false);
        }
        throw;
    }
    if (!self) {
        co_return;
    }
    publishIsOn(false);
    // A probe that started before the removal must not report the tunnel it probed.
    ++m_generation;
    setServer(std::nullopt);
    setPhase(Phase::needsProfile());
    setBusy(false);
}

void TunnelModel::uninstall()
{
    Dialogs::Alert alert;
    alert.title = QStringLiteral("Remove the ") + Brand::name + QStringLiteral(" network helper?");
    alert.text = QStringLiteral("The tunnel will stop. You can reinstall it by importing a profile.");
    alert.buttons = { QStringLiteral("Remove"), QStringLiteral("Cancel") };
    if (m_services.dialogs.alert(alert).button != 0) {
        return;
    }
    runRemoval();
}

QCoro::Task<> TunnelModel::runRemoval()
{
    const QPointer<TunnelModel> self(this);
    try {
        auto task = removeHelper(removePrompt);
        co_await task;
    } catch (...) {
        if (self) {
            setLastError(describe(std::current_exception()));
        }
    }
}

void TunnelModel::migrateLegacyHelperIfNeeded()
{
    if (helperInstalled() || m_paths.legacyBase().isEmpty()
        || !QFileInfo::exists(m_paths.legacyBase() + QStringLiteral("/server.json"))) {
        return;
    }
    const QString copy = m_paths.userProfile();
    const QString legacyCopy = m_paths.legacyUserProfile();
    if (!QFileInfo::exists(copy) && QFileInfo::exists(legacyCopy)) {
        if (const auto bytes = readChosenFile(legacyCopy, ServerProfile::maxSize)) {
            PrivateFile::write(copy, *bytes);
        }
    }
    const auto profile = readChosenFile(copy, ServerProfile::maxSize);
    if (!profile || !ServerProfile::isValid(*profile)) {
        setLastError(migrationNeedsImportText);
        return;
    }
    const QString legacyDir = m_paths.legacyStateDir();
    install(*profile, updatePrompt, false, [self = QPointer<TunnelModel>(this), legacyDir] {
        if (!legacyDir.isEmpty()) {
            QDir(legacyDir).removeRecursively();
        }
        if (self) {
            self->setLastError(std::nullopt);
        }
    });
}

void TunnelModel::updateHelperIfNeeded()
{
    if (!helperInstalled() || m_services.resources.isEmpty()) {
        return;
    }
    if (!HelperFiles::outdated(m_services.resources, m_paths.bin())) {
        return;
    }
    const auto profile = profileCopy();
    if (!profile || !ServerProfile::isValid(*profile)) {
        return;
    }
    install(*profile, updatePrompt, false);
}

// --- Importing a profile ---

bool TunnelModel::isValidProfile(const QByteArray& profile) const
{
    return ServerProfile::isValid(profile);
}

void TunnelModel::importProfile()
{
    const QString title = QStringLiteral("Choose a ") + Brand::name + QStringLiteral(" server profile");

    if (const auto text = m_services.clipboard.text()) {
        const QString link = text->trimmed();
        if (link.startsWith(Handoff::scheme + QStringLiteral("://")) && QUrl(link, QUrl::StrictMode).isValid()) {
            Dialogs::Alert alert;
            alert.title = QStringLiteral("Use the server link on the clipboard?");
            alert.text = QStringLiteral("It was copied from ") + Brand::name
                + QStringLiteral(" on an iPhone (Add Mac… › Share Link).");
            alert.buttons = { QStringLiteral("Use Link"), QStringLiteral("Choose File…") };
            const int button = m_services.dialogs.alert(alert).button;
            if (button == 0) {
                setShowHandoff(false);
                Q_EMIT handoffLinkChosen(link);
                return;
            }
            if (button != 1) {
                // Closed without an answer: the user wants nothing.
                return;
            }
        }
    }

    if (const auto text = m_services.clipboard.text()) {
        const QByteArray bytes = text->toUtf8();
        if (ServerProfile::isValid(bytes)) {
            Dialogs::Alert alert;
            alert.title = QStringLiteral("Use the server profile on the clipboard?");
            alert.buttons = { QStringLiteral("Use Clipboard"), QStringLiteral("Choose File…") };
            const int button = m_services.dialogs.alert(alert).button;
            if (button == 0) {
                install(bytes, installPrompt, true);
                return;
            }
            if (button != 1) {
                return;
            }
        }
    }

    const auto path = m_services.dialogs.chooseFile(title, QStringLiteral("JSON (*.json)"));
    if (!path || path->isEmpty()) {
        return;
    }
    const auto bytes = readChosenFile(*path, ServerProfile::maxSize);
    if (!bytes) {
        return;
    }
    if (ServerProfile::isValid(*bytes)) {
        install(*bytes, installPrompt, true);
    } else {
        setLastError(notAProfileText);
    }
}

std::optional<QString> TunnelModel::handoffCode() const
{
    const auto profile = m_demo ? std::optional<QByteArray>(ServerProfile::demo()) : profileCopy();
    if (!profile) {
        return std::nullopt;
    }
    try {
        return Handoff::encode(*profile);
    } catch (...) {
        return std::nullopt;
    }
}

// --- Services for the server builder ---

QCoro::Task<> TunnelModel::activate(QByteArray profile)
{
    const QPointer<TunnelModel> self(this);
    setBusy(true);
    try {
        auto task = installProfile(std::move(profile), installPrompt, true);
        co_await task;
    } catch (...) {
        if (self) {
            setBusy(false);
        }
        throw;
    }
    if (self) {
        setBusy(false);
    }
}

QCoro::Task<bool> TunnelModel::waitUntilConnected(double seconds, CancelToken token)
{
    // The monotonic clock: a wall clock set back meanwhile must not stretch the wait.
    Clock* clock = &m_clock;
    const auto deadline = clock->monotonic()
        + std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
    const QPointer<TunnelModel> self(this);
    while (true) {
        if (!self || clock->monotonic() >= deadline || token.isCancelled()) {
            co_return false;
        }
        if (self->m_phase.is(Phase::Kind::Connected)) {
            co_return true;
        }
        try {
            co_await clock->sleep(std::chrono::seconds(1), token);
        } catch (const Cancelled&) {
            // The check above answers.
        }
    }
}

std::optional<QString> TunnelModel::otherVPNBlocking() const
{
    if (!m_otherVPN) {
        return std::nullopt;
    }
    return m_otherVPN->displayName();
}

QString TunnelModel::permissionMessage() const
{
    return Brand::name + QStringLiteral(" needs your password to turn the tunnel on.");
}

QCoro::Task<> TunnelModel::pauseBrokenTunnel()
{
    const bool broken
        = m_phase.is(Phase::Kind::Failed) || m_phase.is(Phase::Kind::Starting) || m_phase.is(Phase::Kind::Reconnecting);
    if (m_demo || !helperInstalled() || !m_isOn || !broken) {
        co_return;
    }
    setOn(false);
    setTunnelPaused(true);
    auto wait = waitForTunnelStop(m_paths.status(), &m_clock);
    co_await wait;
}

void TunnelModel::endTunnelPause()
{
    if (!m_tunnelPaused) {
        return;
    }
    setTunnelPaused(false);
    if (helperInstalled()) {
        setOn(true);
    }
}

// --- Login item ---

void TunnelModel::enableOpenAtLoginOnFirstLaunch()
{
    if (m_settings.boolean(launchedKey)) {
        return;
    }
    m_settings.setBoolean(launchedKey, true);
    if (!m_services.loginItem.enabled()) {
        setOpenAtLogin(true);
    }
}

void TunnelModel::setOpenAtLogin(bool on)
{
    if (const auto error = m_services.loginItem.setEnabled(on)) {
        setLastError(loginItemFailedText + *error);
    }
    publishOpenAtLogin(m_services.loginItem.enabled());
}
