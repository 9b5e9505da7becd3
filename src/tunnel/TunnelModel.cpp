/*
 * Keeps the application's side of the tunnel: it reads what the helper has installed, writes the
 * on/off and mode word the helper follows, and publishes phase, server, busy state and errors as
 * properties for the interface. The constructor wires the builder, interview, updates, hand-off
 * receiver and Wi-Fi sign-in so their changed() signals reach this model, then starts the network
 * loop, the deletion-retry loop and the tick. Long work runs in coroutines that hold a QPointer to
 * the model and check it after each wait, because the model can be destroyed meanwhile; m_life
 * cancels their waits on destruction. Installing and removing the helper go through
 * administrator-run scripts, with the profile passed as a private file.
 */
#include "tunnel/TunnelModel.h"

#include "builder/ServerBuilder.h"
#include "handoff/Handoff.h"
#include "handoff/MacHandoffFlow.h"
#include "handoff/QRCamera.h"
#include "interview/InterviewModel.h"
#include "platform/Admin.h"
#include "platform/Brand.h"
#include "platform/Cancelled.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/LoginItem.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"
#include "platform/Publish.h"
#include "platform/Settings.h"
#include "platform/TrustedPath.h"
#include "platform/Updates.h"
#include "platform/UserError.h"
#include "platform/WakeSource.h"
#include "provider/SecretStore.h"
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
    // O_NONBLOCK keeps open() from hanging on a FIFO that has no writer; such a file is then
    // turned away by the regular-file test below.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st
    {
    };
    QByteArray bytes;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // Stops once more than `limit` bytes are held: with a limit of 262144 and 16384-byte reads, a
    // 1 MB file stops after the seventeenth read, at 278528 bytes.
    while (ok && bytes.size() <= limit) {
        char buffer[16384];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read cut short by a signal is simply retried.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero means end of file and the read succeeded; any other error gives none.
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
    // An oversized file comes back as exactly limit + 1 bytes, which ServerProfile::isValid then
    // rejects by its size test.
    return bytes.left(limit + 1);
}

} // namespace

// Settings keys; changing one loses the values already stored under the old key.
const QString TunnelModel::tunnelPausedKey = QStringLiteral("pausedForServerSetup");
const QString TunnelModel::modeKey = QStringLiteral("mode");
const QString TunnelModel::wifiPausedKey = QStringLiteral("pausedForWiFiSignIn");
const QString TunnelModel::launchedKey = QStringLiteral("didAutoEnableOpenAtLogin");
const QString TunnelModel::helperUnreachableText
    = QStringLiteral("Couldn't reach the helper. Try importing the profile again.");

// Prompts shown by the administrator request that runs the helper scripts.
const QString TunnelModel::installPrompt = Brand::name + QStringLiteral(" needs to install its network helper.");
const QString TunnelModel::iPhoneInstallPrompt
    = Brand::name + QStringLiteral(" needs to install your iPhone's server.");
const QString TunnelModel::updatePrompt = Brand::name + QStringLiteral(" needs to update its network helper.");
const QString TunnelModel::removePrompt = Brand::name + QStringLiteral(" wants to remove its network helper.");
const QString TunnelModel::notAProfileText
    = QStringLiteral("That file isn't a ") + Brand::name + QStringLiteral(" profile.");
const QString TunnelModel::filesMissingText = QStringLiteral("The app's files are missing.");
const QString TunnelModel::filesExposedText = Brand::name
    + QStringLiteral("'s files can be changed by other users. Move ") + Brand::name
    + QStringLiteral(" to a folder only you can change, then try again.");
const QString TunnelModel::profileNotSavedText = QStringLiteral("The profile couldn't be saved.");
const QString TunnelModel::cancelledText = QStringLiteral("The operation was cancelled.");
const QString TunnelModel::migrationNeedsImportText
    = QStringLiteral("Import your server profile again to finish updating ") + Brand::name + QLatin1Char('.');
const QString TunnelModel::loginItemFailedText = QStringLiteral("Couldn't change login item: ");

TunnelModel::TunnelModel(Services services, QObject* parent)
    : QObject(parent)
    , m_settings(services.settings)
    , m_clock(services.clock)
    , m_paths(std::move(services.paths))
    , m_build(std::move(services.build))
    , m_services(std::move(services.acting))
    , m_watchers(std::move(services.watchers))
    , m_milestones(std::move(services.milestones))
    , m_secret(services.builder.secret)
    , m_camera(std::move(services.camera))
    , m_updates(services.updates
              ? std::move(services.updates)
              : std::make_unique<Updates>(QString(), QStringList(), Updates::EngineFactory(), std::function<void()>()))
    , m_wake(services.wake)
    , m_tick(*this, services.clock)
    , m_openAtLogin(m_services.loginItem.enabled())
    , m_tunnelPaused(m_settings.boolean(tunnelPausedKey))
{
    // The order matters: the installed state is loaded once the interview exists (a known
    // server ends it) and before the Wi-Fi sign-in is made (a pause shows only while the tunnel
    // is off); the loops start only once the event loop runs, so they see the finished model.
    makeBuilder(std::move(services.builder));
    m_interview = new InterviewModel(m_settings, this);
    loadInstalledState();
    m_builder->setHost(this);

    forwardChanges(m_builder);
    forwardChanges(m_interview);
    forwardChanges(m_updates.get());
    // The QR page gives way to the set-up page; a set-up page or a saved build drops an offer
    // from an iPhone and closes the scanner.
    connect(m_builder, &ServerBuilder::screenChanged, this, [this] {
        if (m_builder->screen()) {
            setShowHandoff(false);
        }
    });
    const auto setupStarted = [this] {
        if (m_builder->screen() || m_builder->job()) {
            if (m_handoffIn) {
                m_handoffIn->cancel();
            }
            setShowScanner(false);
        }
    };
    // Both signals run the same check, so the offer is dropped and the scanner closed on whichever
    // changes first.
    connect(m_builder, &ServerBuilder::screenChanged, this, setupStarted);
    connect(m_builder, &ServerBuilder::jobChanged, this, setupStarted);

    // The deletion loop gets a guarded pointer to the builder, the clock and the life token, not
    // this model, so it never reads the model.
    runDeletionLoop(m_builder, &m_clock, m_life);
    m_tick.start();
    QMetaObject::invokeMethod(
        this, [this] { runNetworkLoop(); }, Qt::QueuedConnection);
    // Without a wake source the tick simply gets no wake notices.
    if (m_wake) {
        connect(m_wake, &WakeSource::woke, this, [this] { m_tick.woke(); });
    }

    makeHandoffIn();
    forwardChanges(m_handoffIn);
    makeWiFiLogin();
}

TunnelModel::~TunnelModel()
{
    // Cancels every wait that was given m_life: the loops leave at their next check, and
    // coroutines resuming afterwards see their QPointer empty.
    m_life.cancel();
}

void TunnelModel::forwardChanges(QObject* part)
{
    // Every part announces its changes with a changed() signal of its own.
    connect(part, SIGNAL(changed()), this, SIGNAL(changed()));
}

void TunnelModel::makeBuilder(BuilderParts parts)
{
    // Parented to this model, so Qt deletes the builder with it; the deletion loop's QPointer then
    // turns empty.
    m_builder = new ServerBuilder(BuildFiles(m_paths.stateDir()), std::move(parts.secret), std::move(parts.makeVultr),
        std::move(parts.ssh), parts.timing, std::move(parts.measure), std::move(parts.reach),
        std::move(parts.installScript), std::move(parts.release), std::move(parts.deviceName),
        std::move(parts.locations), m_milestones, m_clock, this);
}

void TunnelModel::makeHandoffIn()
{
    // Every hook holds a QPointer and answers as if there were no server once the model is gone,
    // while busy answers true then, so the receiver starts nothing new.
    const QPointer<TunnelModel> self(this);
    MacHandoffFlow::Hooks hooks;
    hooks.busy = [self] { return !self || self->m_builder->setupInProgress(); };
    hooks.hasServer = [self] { return self && self->m_server.has_value(); };
    hooks.hasOwnServer = [self] { return self && self->m_builder->managed().has_value(); };
    hooks.ownServerAddress = [self]() -> std::optional<QString> {
        if (!self || !self->m_builder->managed()) {
            return std::nullopt;
        }
        return self->m_builder->managed()->address;
    };
    hooks.ownServerKept = [self] { return self && self->m_builder->managed() && self->m_builder->managed()->kept(); };
    hooks.currentServer = [self]() -> std::optional<QString> {
        if (!self || !self->m_server) {
            return std::nullopt;
        }
        return self->m_server->server;
    };
    hooks.releaseOwnServer = [self] {
        if (self) {
            self->m_builder->releaseManaged(false);
        }
    };
    hooks.apply = [self](QByteArray profile) -> QCoro::Task<> {
        if (!self) {
            co_return;
        }
        // Installs with the iPhone prompt and the busy flag; a failure of installWhileBusy
        // propagates to the hand-off receiver.
        auto apply = self->installWhileBusy(std::move(profile), iPhoneInstallPrompt);
        co_await apply;
    };
    // The receiver releases this machine's own server only once the tunnel works on the new one.
    hooks.waitUntilConnected = [self](std::chrono::seconds limit, CancelToken token) -> QCoro::Task<bool> {
        if (!self) {
            co_return false;
        }
        // The flow's whole seconds become the double that waitUntilConnected takes.
        auto wait = self->waitUntilConnected(double(limit.count()), token);
        co_return co_await wait;
    };
    hooks.isValidProfile = [](const QByteArray& profile) { return ServerProfile::isValid(profile); };
    m_handoffIn = new MacHandoffFlow(std::move(hooks), m_clock, MacHandoffFlow::defaultErrorLifetime, this);
}

QCoro::Task<> TunnelModel::installWhileBusy(QByteArray profile, QString prompt)
{
    const QPointer<TunnelModel> self(this);
    // Busy stays set across the whole install; the catch clears it and rethrows so the caller
    // still sees the failure, and each clear first checks that the model survived the wait.
    setBusy(true);
    try {
        auto install = installProfile(std::move(profile), std::move(prompt), true);
        co_await install;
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
    // Each link holds a QPointer or copies of what it needs, so the sign-in can outlive the model
    // without reaching into it.
    links.tunnelIsOn = [self] { return self && self->isOn(); };
    // Uses the static waitForTunnelStop with the status path and clock captured here, so the wait
    // does not depend on the model.
    links.waitForStop = [status = m_paths.status(), clock = &m_clock] { return waitForTunnelStop(status, clock); };
    // Without a browser, openLogin stays unset and is never called.
    if (Browser* browser = m_watchers.browser) {
        links.openLogin = [browser, page = m_watchers.loginPage] { browser->open(page); };
    }
    // The pause is written straight to the settings through a pointer captured here.
    links.remember = [settings = &m_settings](bool paused) { settings->setBoolean(wifiPausedKey, paused); };
    // Made after the installed state is loaded, so that a pause shows only while the tunnel is off.
    const bool startPaused = m_settings.boolean(wifiPausedKey) && !m_isOn;
    m_wifiLogin = new WiFiLogin(std::move(links), startPaused, m_clock, std::chrono::seconds(3), 200, this);
    forwardChanges(m_wifiLogin);
}

QCoro::Task<> TunnelModel::runNetworkLoop()
{
    const QPointer<TunnelModel> self(this);
    const CancelToken life = m_life;
    Clock* clock = &m_clock;
    // refreshWarp returns at once while a check is still running, so a check that outlasts
    // networkCheckEvery never overlaps the next one. The token and clock are copied so the loop
    // reads nothing from a destroyed model.
    while (self && !life.isCancelled()) {
        refreshWarp();
        try {
            co_await clock->sleep(networkCheckEvery, life);
        } catch (const Cancelled&) {
            // The check above ends the loop.
        }
    }
}

QCoro::Task<> TunnelModel::runDeletionLoop(QPointer<ServerBuilder> builder, Clock* clock, CancelToken token)
{
    // Holds the builder only: the deletions are its business.
    while (builder && !token.isCancelled()) {
        try {
            // The loop sleeps first, so the first retry comes one deletionRetryEvery after
            // construction.
            co_await clock->sleep(deletionRetryEvery, token);
        } catch (const Cancelled&) {
            // A cut-short pause still ends with the retry; the loop ends at its next check.
        }
        // The builder is the model's child, so this also ends the loop once the model is gone.
        if (!builder) {
            co_return;
        }
        auto retry = builder->retryPendingDeletes();
        co_await retry;
    }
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
    // A known server ends the interview each time it is set, even when publish finds it unchanged.
    if (server) {
        m_interview->serverExists();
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
    // Opening or closing settings, like switching tab, also resets the "more" and "adding device"
    // sub-views so the page starts plain.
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
    // When publish returns false the camera is left as it is, so repeating the current state
    // neither starts nor stops it again.
    if (!publish(this, m_showScanner, show, &TunnelModel::showScannerChanged)) {
        return;
    }
    if (show) {
        // The camera may deliver a code after the model is gone; the callback must not keep the
        // model alive nor touch it then.
        if (m_camera) {
            m_camera->start([self = QPointer<TunnelModel>(this)](const QString& text) {
                if (self) {
                    self->scannerFound(text);
                }
            });
        }
    } else if (m_camera) {
        m_camera->stop();
    }
}

void TunnelModel::scannerFound(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    // Text that is empty or not a valid URL is ignored and the scanner keeps running, so the
    // camera goes on looking for a usable code.
    if (text.isEmpty() || !url.isValid()) {
        return;
    }
    // The scanner is closed before the link is handed on, so no second code reaches the receiver.
    setShowScanner(false);
    m_handoffIn->received(text);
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
    // Written to the settings on every call, even when publish finds the value unchanged, so the
    // stored flag always matches.
    m_settings.setBoolean(tunnelPausedKey, paused);
}

void TunnelModel::setOn(bool on)
{
    // Any switch, on or off, ends a pause taken for server setup; pauseBrokenTunnel therefore sets
    // its pause after calling this.
    setTunnelPaused(false);
    if (helperInstalled()) {
        publishIsOn(on);
        // Bumped before the new word is written, so a probe begun under the earlier state is not
        // reported as the new one.
        ++m_generation;
        writeDesired();
        setPhase(on ? Phase::starting() : Phase::off());
        setConnectedSince(std::nullopt);
        m_tick.startOver();
        if (on) {
            // Switching on clears the silent-server marker, so the turned-off phase does not come
            // back at the next launch.
            m_settings.remove(SilentServerNotice::markerKey);
        }
        m_wifiLogin->tunnelSwitched(on);
    } else if (on) {
        importProfile();
    }
}

void TunnelModel::setMode(RouteMode mode)
{
    publishMode(mode);
    ++m_generation;
    // The mode is saved at once; the desired file is rewritten only while on, because off writes
    // "off" whatever the mode.
    m_settings.setString(modeKey, rawValue(mode));
    if (m_isOn) {
        setPhase(Phase::starting());
        writeDesired();
        m_tick.probeSoon();
    }
}

bool TunnelModel::interviewing() const
{
    return !m_server && !m_builder->screen() && m_interview->shows();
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
    if (phase.is(Phase::Kind::Connected)) {
        // A connection of 2 h 14 min reads well in screenshots.
        setConnectedSince(m_clock.now().addSecs(-8040));
    }
}

void TunnelModel::loadInstalledState()
{
    // The mode from the settings comes first; the desired file's word replaces it below when that
    // word names a mode.
    publishMode(m_settings.string(modeKey) == QLatin1String("global") ? RouteMode::Global : RouteMode::Smart);

    const auto serverJson = PrivateFile::read(m_paths.installedServer());
    const auto installed = serverJson ? ServerInfo::fromJson(*serverJson) : std::nullopt;
    // A missing or unreadable server.json means no helper: no server, off, and the profile-needed
    // phase.
    if (!installed) {
        setServer(std::nullopt);
        publishIsOn(false);
        setPhase(Phase::needsProfile());
        return;
    }
    setServer(installed);

    const auto desiredBytes = PrivateFile::read(m_paths.desired());
    // A missing desired file reads as "off". Examples: "global" gives on and Global; "off" gives
    // off with the mode from the settings; "smart\n" trims to on and Smart; an unknown word gives
    // on with the mode unchanged.
    const QString desired = desiredBytes ? QString::fromUtf8(*desiredBytes).trimmed() : QStringLiteral("off");
    // Any word but "off" counts as on: the helper was last told to run.
    publishIsOn(desired != QLatin1String("off"));
    if (const auto mode = routeModeFromRaw(desired)) {
        publishMode(*mode);
    }
    setPhase(m_isOn ? Phase::starting() : Phase::off());

    const auto marker = m_settings.string(SilentServerNotice::markerKey);
    const QString serverKey = SilentServerNotice::key(installed->server, installed->port);
    // The marker test comes last so that the turned-off phase replaces the off phase just set.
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
    // A failed write only sets the error; the on/off and mode values already published stay as
    // they are.
    if (!written) {
        setLastError(helperUnreachableText);
    }
}

bool TunnelModel::requestRestart() const
{
    QFile file(m_paths.restart());
    // Opening with Truncate creates or empties the file; its existence is the request, and nothing
    // is written into it.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

bool TunnelModel::helperInstalled() const
{
    // Tests only that the server file exists, so loadInstalledState can still find it unreadable
    // and show the profile-needed phase.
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
    // Twelve reads 500 ms apart: the wait gives up after about six seconds and returns normally
    // whether or not the helper reported "stopped".
    for (int read = 0; read < 12; ++read) {
        const auto bytes = PrivateFile::read(statusFile);
        if (bytes && QString::fromUtf8(*bytes).startsWith(QLatin1String("stopped"))) {
            co_return;
        }
        try {
            co_await clock->sleep(std::chrono::milliseconds(500), token);
        } catch (const Cancelled&) {
            // Nobody cancels the token, so only a clock that is going away cuts the pause short;
            // there is nothing left to wait with.
            co_return;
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
    // Without a health watcher there is nothing to retest, and only the early probe below runs.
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
    m_tick.probeSoon();
    setBusy(false);
}

void TunnelModel::refreshWarp()
{
    // Demonstration mode never runs checks, and the flag keeps to one check at a time.
    if (m_demo || m_refreshingNetwork || !m_watchers.network) {
        return;
    }
    m_refreshingNetwork = true;
    runRefreshWarp();
}

QCoro::Task<> TunnelModel::runRefreshWarp()
{
    const QPointer<TunnelModel> self(this);
    // The reference is used again only after self has been checked following the wait.
    NetworkCheck& check = *m_watchers.network;
    try {
        auto warp = check.warpConnected(m_life);
        const bool running = co_await warp;
        if (!self) {
            co_return;
        }
        // A demonstration's canned state, put up while the check ran, is not the check's to change.
        if (m_demo) {
            m_refreshingNetwork = false;
            co_return;
        }
        // WARP is asked first and its answer is passed to otherVPN, the order NetworkCheck takes
        // its calls in.
        setWarpRunning(running);
        auto vpn = check.otherVPN(running, m_life);
        const auto found = co_await vpn;
        if (!self) {
            co_return;
        }
        if (m_demo) {
            m_refreshingNetwork = false;
            co_return;
        }
        setOtherVPN(found);
    } catch (const Cancelled&) {
        co_return;
    }
    // The flag is cleared here only when the check ends normally.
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
    // Without a network watcher, WARP is taken to be off.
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
    // The tick forgets its failures and probes soon, so the next answer reflects the network as it
    // is now.
    m_tick.forgetFailures();
    m_tick.probeSoon();
    setBusy(false);
}

void TunnelModel::turnOffForSilentServer()
{
    if (!m_server) {
        return;
    }
    // setOn(false) below sets the off phase, so the marker and the turned-off phase come after it
    // and replace that phase.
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
        // Admin::Failure gives its own message, Cancelled the cancelled text, and any other
        // exception the generic failure text.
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
    // Each check throws Admin::Failure before anything is written, so runInstall shows its text as
    // the last error.
    if (resources.isEmpty() || !QFileInfo(script).isFile()) {
        throw Admin::Failure(filesMissingText);
    }
    // Root runs this script: another account that could change it would choose what root does.
    // The script holds every other file it takes to the same rule.
    if (!TrustedPath::isTrusted(script, ::getuid())) {
        throw Admin::Failure(filesExposedText);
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
        // NewOnly makes open fail when the path already exists, and the new file is readable and
        // writable by its owner only.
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
    // The script gets the resources folder, the private profile file and the user's name as
    // separate arguments, run through bash.
    const QStringList command { QStringLiteral("/bin/bash"), script, resources, temporary, m_services.userName };
    const QPointer<TunnelModel> self(this);
    try {
        auto run = m_services.admin.run(command, prompt);
        co_await run;
    } catch (...) {
        // A failed or cancelled run removes the private file before the failure goes on to the
        // caller.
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
    // Rereading loads the new server.json, and the generation bump keeps probes of the previous
    // server from being reported.
    loadInstalledState();
    ++m_generation;
    // Only with turnOn does setOn write the desired file; otherwise the on/off word stays as it
    // was.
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
    // Failures are caught and shown as the last error, not thrown; `then` runs only after a
    // successful install, even when the model is gone.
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
        // Without the uninstall script the call returns quietly, with nothing changed and no
        // error.
        co_return;
    }
    if (!TrustedPath::isTrusted(script, ::getuid())) {
        throw Admin::Failure(filesExposedText);
    }
    const QPointer<TunnelModel> self(this);
    // Busy is set only after the trust check, so a trust failure never leaves the busy flag on.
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
    // Button 0 is Remove; Cancel or closing the alert leaves everything as it is.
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
    // Migrates only when no current helper exists and the older location still holds a
    // server.json.
    if (helperInstalled() || m_paths.legacyBase().isEmpty()
        || !QFileInfo::exists(m_paths.legacyBase() + QStringLiteral("/server.json"))) {
        return;
    }
    const QString copy = m_paths.userProfile();
    const QString legacyCopy = m_paths.legacyUserProfile();
    // The older profile copy is moved over only when the current location has none; an oversized
    // one is written as limit + 1 bytes and then fails the validity test below.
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
    // The older state folder is removed only after a successful install, even when the model is
    // gone; the error is cleared only when the model remains.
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
    // Runs only when the installed helper files differ from those in the resources, and only from
    // a valid saved profile copy.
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

    // Sources are tried in order: a hand-off link on the clipboard, then profile JSON on the
    // clipboard, then a file chooser. "Choose File…" (button 1) moves on to the next source, while
    // closing an alert ends the import.
    if (const auto text = m_services.clipboard.text()) {
        const QString link = text->trimmed();
        // The link must begin with the hand-off scheme followed by "://" and be a valid URL in
        // strict mode.
        if (link.startsWith(Handoff::scheme + QStringLiteral("://")) && QUrl(link, QUrl::StrictMode).isValid()) {
            Dialogs::Alert alert;
            alert.title = QStringLiteral("Use the server link on the clipboard?");
            alert.text = QStringLiteral("It was copied from ") + Brand::name
                + QStringLiteral(" on an iPhone (Add Mac… › Share Link).");
            alert.buttons = { QStringLiteral("Use Link"), QStringLiteral("Choose File…") };
            const int button = m_services.dialogs.alert(alert).button;
            if (button == 0) {
                setShowHandoff(false);
                m_handoffIn->received(link);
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
    // A file that cannot be read, or is not a regular file, ends the import without an error; an
    // oversized one arrives as limit + 1 bytes and fails validation.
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
    // Demonstration mode encodes the built-in profile rather than the user's copy; any exception
    // from encoding gives none.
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
    return installWhileBusy(std::move(profile), installPrompt);
}

QCoro::Task<bool> TunnelModel::waitUntilConnected(double seconds, CancelToken token)
{
    // The monotonic clock: a wall clock set back meanwhile must not stretch the wait.
    Clock* clock = &m_clock;
    // Example: 30 seconds sets a deadline 30 s on the monotonic clock, with the phase checked
    // about once a second until then.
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
        // A cancelled sleep loops back to the check, which then sees the token cancelled and
        // answers false.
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
    // Acts only on a switched-on, installed tunnel that is failing, starting or reconnecting.
    if (m_demo || !helperInstalled() || !m_isOn || !broken) {
        co_return;
    }
    setOn(false);
    // setOn clears the pause, so the pause is set after it.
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
    // Without a helper only the pause is cleared and the tunnel stays off.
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
    // The flag is set before trying, so a failed attempt is not repeated at the next launch.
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
    // Publishes the login item's real state after the attempt, so a failed change leaves the
    // toggle showing what is actually set.
    publishOpenAtLogin(m_services.loginItem.enabled());
}

// --- Diagnostics ---

Diagnostics::Network TunnelModel::networkFacts() const
{
    return m_watchers.networkFacts ? m_watchers.networkFacts->read() : Diagnostics::Network {};
}

QCoro::Task<QStringList> TunnelModel::secretsForReport()
{
    // Gathers every text the report must not contain: the secret file's contents, the profile's
    // credentials and, when a store exists, its stored key.
    QStringList secrets;
    if (const auto bytes = PrivateFile::read(m_paths.secret())) {
        secrets.append(QString::fromUtf8(*bytes).trimmed());
    }
    if (const auto profile = profileCopy()) {
        secrets.append(ServerProfile::secrets(*profile));
    }
    if (const std::shared_ptr<SecretStore> store = m_secret) {
        auto key = store->get();
        if (const auto apiKey = co_await key) {
            secrets.append(*apiKey);
        }
    }
    co_return secrets;
}

QCoro::Task<Diagnostics> TunnelModel::diagnostics()
{
    const QPointer<TunnelModel> self(this);
    QMap<QString, int> protocols;
    // Protocol delays are asked for only while the tunnel is on; a cancelled request leaves them
    // empty.
    if (m_isOn && m_watchers.health) {
        try {
            auto stats = m_watchers.health->stats(m_life);
            if (const auto sample = co_await stats) {
                protocols = sample->delays;
            }
        } catch (const Cancelled&) {
        }
    }
    QStringList secrets;
    if (self) {
        auto gather = secretsForReport();
        secrets = co_await gather;
    }
    if (!self) {
        co_return Diagnostics {};
    }

    // Everything but the delays is read now, in one go.
    Diagnostics report;
    report.date = m_clock.now();
    // Example: version "1.2" with build 45 gives "1.2 (45)"; a missing version or build shows "?"
    // in its place.
    report.app = (m_build.version.isEmpty() ? QStringLiteral("?") : m_build.version) + QStringLiteral(" (")
        + (m_build.buildNumber ? QString::number(*m_build.buildNumber) : QStringLiteral("?")) + QLatin1Char(')');
    report.systemName = Diagnostics::currentSystemName();
    report.system = Diagnostics::currentSystem();
    if (helperInstalled()) {
        const auto status = PrivateFile::read(m_paths.status());
        report.helper = status ? QString::fromUtf8(*status).trimmed() : QStringLiteral("installed, no status yet");
    } else {
        report.helper = QStringLiteral("not installed");
    }
    report.tunnel = (m_isOn ? QStringLiteral("On") : QStringLiteral("Off")) + QStringLiteral(", ") + phasePhrase()
        + QStringLiteral(", ") + (m_mode == RouteMode::Global ? QStringLiteral("Global") : QStringLiteral("Smart"))
        + QStringLiteral(" mode");
    report.lastError = m_lastError;
    report.protocols = protocols;
    if (m_server) {
        QString line = m_server->name + QStringLiteral(", ") + m_server->server + QStringLiteral(" port ")
            + QString::number(m_server->port) + QStringLiteral(", ");
        if (const auto& managed = m_builder->managed()) {
            line += QStringLiteral("set up by ") + Brand::name + QStringLiteral(" at Vultr (") + managed->region
                + QLatin1Char(')');
        } else {
            line += QStringLiteral("imported");
        }
        report.server = line;
    }
    report.warp = m_warpRunning;
    if (m_otherVPN) {
        report.otherVPN = m_otherVPN->displayName();
    }
    switch (m_wifiLogin->state()) {
    case WiFiLoginState::None:
        break;
    case WiFiLoginState::Needed:
        report.wifiLogin = QStringLiteral("needed");
        break;
    case WiFiLoginState::Waiting:
        report.wifiLogin = QStringLiteral("waiting for it");
        break;
    case WiFiLoginState::Paused:
        report.wifiLogin = Brand::name + QStringLiteral(" paused for it");
        break;
    }
    report.network = networkFacts();
    // Every gathered secret is stripped from the finished report before it is returned.
    co_return report.withoutSecrets(secrets);
}

QString TunnelModel::phasePhrase() const
{
    switch (m_phase.kind()) {
    case Phase::Kind::Connected: {
        // Example: 42 ms with no protocol name gives "connected (42 ms)".
        QString phrase = QStringLiteral("connected (") + QString::number(m_phase.latencyMs()) + QStringLiteral(" ms");
        if (const auto via = m_phase.via()) {
            phrase += QStringLiteral(" via ") + *via;
        }
        return phrase + QLatin1Char(')');
    }
    case Phase::Kind::BlockedByVPN:
        return QStringLiteral("blocked by ") + m_phase.text();
    case Phase::Kind::Failed:
        return QStringLiteral("problem: ") + m_phase.text();
    case Phase::Kind::NeedsProfile:
        return QStringLiteral("not set up (no server profile installed)");
    case Phase::Kind::Off:
        // The off phase reads differently while the tunnel is paused for server setup.
        return m_tunnelPaused ? QStringLiteral("paused for server setup") : QStringLiteral("off");
    case Phase::Kind::Starting:
        return QStringLiteral("connecting");
    case Phase::Kind::Reconnecting:
        return QStringLiteral("reconnecting (the server isn't answering)");
    case Phase::Kind::BlockedByWarp:
        return QStringLiteral("blocked by WARP");
    case Phase::Kind::TurnedOff:
        return QStringLiteral("turned off (the server stopped answering)");
    }
    return {};
}

QCoro::Task<> TunnelModel::copyDiagnostics()
{
    const QPointer<TunnelModel> self(this);
    auto report = diagnostics();
    const Diagnostics made = co_await report;
    // The clipboard is written only when the model survived building the report.
    if (self) {
        m_services.clipboard.setText(made.text());
    }
}
