/*
 * Checks a release feed on a schedule and at the user's request, offers the newest release in a
 * modal alert, and installs and relaunches it when the user accepts. runSchedule sleeps until the
 * stored last-check time plus checkInterval, then runs scheduledCheck unless a session is busy or
 * a release is waiting. A check opens a session (beginSession cancels the previous one and
 * disables checking), fetches and parses the feed, and then alerts, hands the release to the
 * delegate or offers it; finishSession enables checking again. The coroutines hold a QPointer to
 * the updater and return when it is destroyed during an await.
 */
#include "platform/FeedUpdater.h"

#include "platform/Appcast.h"
#include "platform/Brand.h"
#include "platform/BuildInfo.h"
#include "platform/Bundle.h"
#include "platform/Cancelled.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Download.h"
#include "platform/InstallError.h"
#include "platform/Relauncher.h"
#include "platform/Settings.h"
#include "platform/Trash.h"

#include <QPointer>

#include <algorithm>

using namespace std::chrono_literals;

const QString FeedUpdater::lastCheckKey = QStringLiteral("lastUpdateCheck");
const QString FeedUpdater::installButton = QStringLiteral("Install and Relaunch");
const QString FeedUpdater::notNowButton = QStringLiteral("Not Now");
const QString FeedUpdater::okButton = QStringLiteral("OK");
const QString FeedUpdater::checkFailedTitle = QStringLiteral("Couldn't check for updates");
const QString FeedUpdater::installFailedTitle = QStringLiteral("Couldn't install the update");
const QString FeedUpdater::unreadableFeedText = QStringLiteral("The update feed couldn't be read. Try again later.");
const QString FeedUpdater::relaunchFailedText = QStringLiteral("Open it again to start the new version.");

// An empty product name falls back to Brand::name; feedLimits, archiveLimits and replace keep
// Config's own defaults.
FeedUpdater::Config FeedUpdater::configFor(const BuildInfo& info, const QString& bundle)
{
    Config config;
    config.feed = info.updateFeed;
    config.target = { bundle, info.applicationId, info.buildNumber, info.updatePublicKey };
    config.productName = info.productName.isEmpty() ? Brand::name : info.productName;
    config.version = info.version;
    config.trash = &Trash::move;
    return config;
}

FeedUpdater::FeedUpdater(Config config, Settings& settings, Clock& clock, Dialogs& dialogs, Relauncher& relauncher,
    QNetworkAccessManager* access, QObject* parent)
    : UpdateEngine(parent)
    , m_config(std::move(config))
    , m_settings(settings)
    , m_clock(clock)
    , m_dialogs(dialogs)
    , m_relauncher(relauncher)
    , m_access(access)
{
}

FeedUpdater::~FeedUpdater()
{
    // Cancelling both tokens makes the schedule loop and any running session's waits throw
    // Cancelled, which ends them.
    m_schedule.cancel();
    m_session.cancel();
}

QString FeedUpdater::upToDateTitle() const
{
    return QStringLiteral("You're up to date");
}

QString FeedUpdater::upToDateText() const
{
    return QStringLiteral("%1 %2 is the newest version available.").arg(m_config.productName, m_config.version);
}

QString FeedUpdater::offerTitle(const AppcastItem& item) const
{
    return QStringLiteral("%1 %2 is available").arg(m_config.productName, item.displayVersion);
}

QString FeedUpdater::offerText() const
{
    return QStringLiteral("You have version %1. %2 will restart to finish installing.")
        .arg(m_config.version, m_config.productName);
}

QString FeedUpdater::relaunchFailedTitle() const
{
    return QStringLiteral("%1 was updated").arg(m_config.productName);
}

void FeedUpdater::start(Delegate* delegate)
{
    m_delegate = delegate;
    setCanCheck(true);
    // Calling start again ends the earlier schedule loop before a new one starts on a fresh token;
    // with no feed, no schedule runs.
    m_schedule.cancel();
    m_schedule = CancelToken();
    if (m_config.feed) {
        runSchedule(m_schedule);
    }
}

void FeedUpdater::checkForUpdates()
{
    // Ignored while a session runs (canCheck is false) or before start has set a delegate.
    if (!m_canCheck || !m_delegate) {
        return;
    }
    userCheck();
}

std::chrono::milliseconds FeedUpdater::untilNextCheck() const
{
    const auto text = m_settings.string(lastCheckKey);
    const QDateTime last = text ? QDateTime::fromString(*text, Qt::ISODateWithMs) : QDateTime();
    // A missing or unreadable stored time counts as never checked, so a check is due at once.
    if (!last.isValid()) {
        return 0ms;
    }
    // With a 24 h interval, a last check 20 h ago gives 4 h; one 30 h ago gives -6 h, which is
    // clamped to 0.
    const qint64 wait = m_clock.now().msecsTo(last.addMSecs(std::chrono::milliseconds(checkInterval).count()));
    // A last check in the future (the clock was set back) waits one interval, not longer.
    return std::chrono::milliseconds(std::clamp<qint64>(wait, 0, std::chrono::milliseconds(checkInterval).count()));
}

void FeedUpdater::recordCheck()
{
    // Stored in UTC with milliseconds, the form untilNextCheck parses back.
    m_settings.setString(lastCheckKey, m_clock.now().toUTC().toString(Qt::ISODateWithMs));
}

CancelToken FeedUpdater::beginSession()
{
    // Cancelling the old token ends the waits of any earlier session before this one takes over.
    m_session.cancel();
    m_session = CancelToken();
    m_busy = true;
    setCanCheck(false);
    return m_session;
}

void FeedUpdater::finishSession()
{
    m_busy = false;
    if (m_delegate) {
        m_delegate->willFinishUpdateSession();
    }
    setCanCheck(true);
}

void FeedUpdater::alert(const QString& title, const QString& text)
{
    m_dialogs.alert({ title, text, { okButton }, std::nullopt });
}

void FeedUpdater::setCanCheck(bool canCheck)
{
    // Emits only on a real change.
    if (m_canCheck == canCheck) {
        return;
    }
    m_canCheck = canCheck;
    Q_EMIT canCheckForUpdatesChanged(canCheck);
}

QCoro::Task<> FeedUpdater::runSchedule(CancelToken token)
{
    QPointer<FeedUpdater> self(this);
    // The clock is taken as a pointer before the first await, so the sleep does not reach through
    // this; self is checked after every await.
    Clock* clock = &m_clock;
    try {
        for (;;) {
            co_await clock->sleep(untilNextCheck(), token);
            if (!self) {
                co_return;
            }
            if (untilNextCheck() > 0ms) {
                // A user's check since then moved the next one on.
                continue;
            }
            if (m_busy || m_waiting) {
                // The user is being shown a release, or one is waiting for them: look again one
                // interval later.
                recordCheck();
                continue;
            }
            // scheduledCheck records the check even when the fetch fails, so the next sleep lasts
            // a full interval.
            co_await scheduledCheck();
            if (!self) {
                co_return;
            }
        }
    } catch (const Cancelled&) {
    }
}

QCoro::Task<std::optional<AppcastItem>> FeedUpdater::fetchNewest(CancelToken token)
{
    if (!m_config.feed) {
        throw InstallError(unreadableFeedText);
    }
    const std::optional<qint64> ours = m_config.target.buildNumber;
    QByteArray body;
    try {
        // Download failures become InstallError with the same user text, so callers handle one
        // error type; Cancelled passes through unchanged.
        body = co_await Download::fetch(m_access, m_clock, *m_config.feed, m_config.feedLimits, token);
    } catch (const Download::Failed& failed) {
        throw InstallError(failed.message());
    }
    const auto items = Appcast::parse(body);
    if (!items) {
        throw InstallError(unreadableFeedText);
    }
    // Callers take none as nothing newer to offer: a user check then shows the up-to-date alert.
    co_return Appcast::newest(*items, ours);
}

QCoro::Task<> FeedUpdater::scheduledCheck()
{
    QPointer<FeedUpdater> self(this);
    const CancelToken token = beginSession();
    std::optional<AppcastItem> found;
    try {
        found = co_await fetchNewest(token);
    } catch (const Cancelled&) {
        co_return;
    } catch (const std::exception&) {
        // A scheduled check that fails says nothing; the next one tries again.
    }
    if (!self) {
        co_return;
    }
    recordCheck();
    if (found && m_delegate) {
        if (m_delegate->supportsGentleScheduledUpdateReminders()
            && !m_delegate->shouldHandleShowingScheduledUpdate(*found, false)) {
            // The delegate shows the release itself. It is parked in m_waiting, which makes the
            // schedule skip its checks and is handed back on the next user check, and checking is
            // enabled again without finishSession.
            m_waiting = found;
            m_busy = false;
            m_delegate->willHandleShowingUpdate(false, *found);
            setCanCheck(true);
            co_return;
        }
        m_delegate->willHandleShowingUpdate(true, *found);
        co_await offer(*found, token);
        if (!self) {
            co_return;
        }
    }
    finishSession();
}

QCoro::Task<> FeedUpdater::userCheck()
{
    QPointer<FeedUpdater> self(this);
    if (m_waiting) {
        const AppcastItem item = *m_waiting;
        m_waiting.reset();
        // A parked reminder is cleared and reported as seen before the fresh check.
        m_delegate->didReceiveUserAttention(item);
    }
    const CancelToken token = beginSession();
    std::optional<AppcastItem> found;
    try {
        found = co_await fetchNewest(token);
    } catch (const Cancelled&) {
        co_return;
    } catch (const InstallError& error) {
        // alert blocks in a nested event loop, during which the updater may be destroyed, so self
        // is checked again before finishing.
        if (self) {
            alert(checkFailedTitle, error.message());
            if (self) {
                finishSession();
            }
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    recordCheck();
    if (!found) {
        alert(upToDateTitle(), upToDateText());
    } else {
        m_delegate->willHandleShowingUpdate(true, *found);
        // Install failures end in an alert inside offer, so the check still reaches finishSession
        // afterwards.
        co_await offer(*found, token);
    }
    if (self) {
        finishSession();
    }
}

QCoro::Task<> FeedUpdater::offer(AppcastItem item, CancelToken token)
{
    QPointer<FeedUpdater> self(this);
    const Dialogs::Answer answer
        = m_dialogs.alert({ offerTitle(item), offerText(), { installButton, notNowButton }, std::nullopt });
    // Any answer but the first button declines: Not Now, or closing the alert (-1).
    if (!self || answer.button != 0) {
        co_return;
    }
    try {
        co_await UpdateInstaller::install(
            m_access, m_clock, m_config.archiveLimits, item, m_config.target, m_config.trash, m_config.replace, token);
    } catch (const Cancelled&) {
        co_return;
    } catch (const InstallError& error) {
        if (self) {
            alert(installFailedTitle, error.message());
        }
        co_return;
    } catch (const std::exception&) {
        if (self) {
            alert(installFailedTitle, UpdateInstaller::unpackFailedText);
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    // If the relaunch cannot be arranged, the new bundle is still in place: the user is told to
    // reopen it, and the program quits anyway.
    if (!m_relauncher.startAfterExit(Bundle::program(m_config.target.bundle))) {
        alert(relaunchFailedTitle(), relaunchFailedText);
        if (!self) {
            co_return;
        }
    }
    m_relauncher.quit();
}
