#pragma once

#include "platform/AppcastItem.h"
#include "platform/CancelToken.h"
#include "platform/Download.h"
#include "platform/UpdateEngine.h"
#include "platform/UpdateInstaller.h"

#include <QCoroTask>
#include <QUrl>

#include <chrono>
#include <optional>

struct BuildInfo;
class Clock;
class Dialogs;
class QNetworkAccessManager;
class Relauncher;
class Settings;

// The updater: reads the signed feed once a day on its own (a release it finds then waits
// quietly for the application to announce it) and whenever the user asks (with its dialogs),
// and installs a release the user accepts, then hands over to the new copy. Main thread.
class FeedUpdater : public UpdateEngine
{
    Q_OBJECT
public:
    // A feed is a short list of releases. Its whole time lets the largest arrive at about
    // 35 KB/s; a connection quiet for half a minute is gone. A check that runs out of either
    // fails like any other, and the schedule goes on.
    static constexpr Download::Limits feedLimits {
        .maxBytes = 4 * 1024 * 1024,
        .quiet = std::chrono::seconds(30),
        .whole = std::chrono::minutes(2),
    };

    struct Config
    {
        // The feed; none means there is nothing to check.
        std::optional<QUrl> feed;
        // The running bundle and what a release must be signed with and newer than.
        UpdateInstaller::Target target;
        QString productName;
        // The running copy's version as users read it.
        QString version;
        // Takes the replaced copy after a swap; none leaves it as a hidden leftover that the next
        // update clears.
        InstallLocation::Trash trash;
        // Stands in for the swap in tests; none is the real one.
        InstallLocation::Replace replace;
        // How long, and how large, the feed and a release's archive may be.
        Download::Limits feedLimits = FeedUpdater::feedLimits;
        Download::Limits archiveLimits = UpdateInstaller::archiveLimits;
    };

    // The settings of the copy that `info` describes, living at `bundle`, with the user's trash.
    static Config configFor(const BuildInfo& info, const QString& bundle);

    // Every collaborator must outlive the engine.
    FeedUpdater(Config config, Settings& settings, Clock& clock, Dialogs& dialogs, Relauncher& relauncher,
        QNetworkAccessManager* access, QObject* parent = nullptr);
    ~FeedUpdater() override;

    void start(Delegate* delegate) override;
    [[nodiscard]] bool canCheckForUpdates() const override { return m_canCheck; }
    void checkForUpdates() override;

    // Wall time of the last finished check (ISO 8601), under this settings key.
    static const QString lastCheckKey; // "lastUpdateCheck"
    static constexpr std::chrono::hours checkInterval { 24 };

    // The dialogs' words.
    static const QString installButton; // "Install and Relaunch"
    static const QString notNowButton; // "Not Now"
    static const QString okButton; // "OK"
    static const QString checkFailedTitle;
    static const QString installFailedTitle;
    static const QString unreadableFeedText;
    [[nodiscard]] QString upToDateTitle() const;
    [[nodiscard]] QString upToDateText() const;
    [[nodiscard]] QString offerTitle(const AppcastItem& item) const;
    [[nodiscard]] QString offerText() const;
    [[nodiscard]] QString relaunchFailedTitle() const;
    static const QString relaunchFailedText;

private:
    QCoro::Task<> runSchedule(CancelToken token);
    QCoro::Task<> scheduledCheck();
    QCoro::Task<> userCheck();
    // Fetches the feed; the newest release above ours, or none. Throws InstallError.
    QCoro::Task<std::optional<AppcastItem>> fetchNewest(CancelToken token);
    // Offers `item` and installs it when the user accepts.
    QCoro::Task<> offer(AppcastItem item, CancelToken token);

    [[nodiscard]] std::chrono::milliseconds untilNextCheck() const;
    void recordCheck();
    CancelToken beginSession();
    void finishSession();
    void alert(const QString& title, const QString& text);
    void setCanCheck(bool canCheck);

    Config m_config;
    Settings& m_settings;
    Clock& m_clock;
    Dialogs& m_dialogs;
    Relauncher& m_relauncher;
    QNetworkAccessManager* m_access;

    Delegate* m_delegate = nullptr;
    bool m_canCheck = false;
    bool m_busy = false;
    // A release a scheduled check found that waits for the user's attention.
    std::optional<AppcastItem> m_waiting;
    CancelToken m_schedule;
    CancelToken m_session;
};
