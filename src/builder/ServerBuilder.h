#pragma once

#include "builder/BuildFiles.h"
#include "builder/BuildHost.h"
#include "builder/BuildJob.h"
#include "builder/BuildProblem.h"
#include "builder/BuildTiming.h"
#include "builder/BuilderSeams.h"
#include "builder/CreateStage.h"
#include "builder/ManagedServer.h"
#include "builder/ServerRelease.h"
#include "builder/SetupScreen.h"
#include "builder/TestStage.h"
#include "platform/CancelToken.h"
#include "provider/FunnelStep.h"
#include "provider/Region.h"
#include "provider/VultrPlan.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class Clock;
class KeyEntry;
class PendingDeletions;
class SSHRunner;
class SecretStore;

// The one observable model of the server build flow: what the set-up page shows, the build in
// progress, the server the application looks after, and the ranked locations. The pages observe
// its values through their signals (and changed()) and act through its operations, each of which
// returns at once; outcomes show in the published values. The rules of each concern live in units
// of their own beside it (KeyEntry, LocationChoice, the stages, TestStage, SwitchBack, Lifecycle,
// ManagedServers, PendingDeletions); this class holds the state, asks them and carries out what
// they answer. Main thread only.
class ServerBuilder : public QObject
{
    Q_OBJECT
public:
    using Timing = BuildTiming;

    // Every collaborator is given. `release` names the sing-box release the installer fetches
    // (filled into the installer's text for each new server), `locations` is the provider's
    // location table in its order (Region::all), `milestones` receives the usage milestones the
    // flow reaches, and `clock` must outlive the builder. Reads "server.json" into `managed`;
    // starts nothing.
    ServerBuilder(BuildFiles files, std::shared_ptr<SecretStore> secret, MakeVultr makeVultr,
        std::shared_ptr<SSHRunner> ssh, Timing timing, MeasureLatency measure, CheckReach reach, QString installScript,
        ServerRelease release, QString deviceName, QList<Region> locations, FunnelStep::Sink milestones, Clock& clock,
        QObject* parent = nullptr);
    // Gives up the key check and the build run (a saved build goes on at the next launch); the
    // pending deletions stay in their file.
    ~ServerBuilder() override;

    // The tunnel side, held weakly: it may go at any time.
    void setHost(BuildHost* host);
    [[nodiscard]] BuildHost* host() const { return m_host.get(); }

    // --- Published state ---

    // What the set-up page shows; none = the page is closed. Every assignment resets
    // showLocations and confirmingCancel, and closing the page with no job ends a tunnel pause.
    [[nodiscard]] const std::optional<SetupScreen>& screen() const { return m_screen; }
    // The confirm screen shows its location grid. Set by the page; reset by every screen.
    [[nodiscard]] bool showLocations() const { return m_showLocations; }
    void setShowLocations(bool show);
    // The page asks whether to stop the build. Set by the page; reset by every screen.
    [[nodiscard]] bool confirmingCancel() const { return m_confirmingCancel; }
    void setConfirmingCancel(bool confirming);
    // The build in progress, mirrored in "build.json".
    [[nodiscard]] const std::optional<BuildJob>& job() const { return m_job; }
    // The message under the API-key field.
    [[nodiscard]] const std::optional<QString>& keyMessage() const { return m_keyMessage; }
    // The locations that can take a server, fastest first, unmeasured ones last.
    [[nodiscard]] const QList<Region>& rankedRegions() const { return m_rankedRegions; }
    // The fastest measured location; none when nothing was measured.
    [[nodiscard]] const std::optional<QString>& fastestID() const { return m_fastestID; }
    // Measured connect times in milliseconds by location id.
    [[nodiscard]] const Latencies& latencies() const { return m_latencies; }
    // The server this application built and looks after, mirrored in "server.json".
    [[nodiscard]] const std::optional<ManagedServer>& managed() const { return m_managed; }
    // The instance ID of the managed server that the coming or running build replaces.
    [[nodiscard]] const std::optional<QString>& replacing() const { return m_replacing; }
    // When the managed server was last replaced; the panel tells of it while set.
    [[nodiscard]] const std::optional<QDateTime>& replacedAt() const { return m_replacedAt; }

    // --- Derived values (they change with the values they are made of) ---

    // The building screen shows (screenChanged).
    [[nodiscard]] bool isBuilding() const;
    // A set-up screen shows or a build is saved (screenChanged, jobChanged).
    [[nodiscard]] bool setupInProgress() const;
    // The tunnel is paused for the set-up; false without a host.
    [[nodiscard]] bool tunnelPaused() const;
    // A managed server exists (managedChanged).
    [[nodiscard]] bool canKeep() const;
    // The build replaces the managed server, which is marked to be kept (replacingChanged,
    // managedChanged).
    [[nodiscard]] bool replacingKept() const;
    // Shown on the set-up page while the tunnel is paused.
    static QString tunnelPausedNote();
    // The monthly price in US dollars of the plan chosen for the location.
    [[nodiscard]] std::optional<double> price(const Region& region) const;

    [[nodiscard]] const Timing& timing() const { return m_timing; }
    // The location table, in its order.
    [[nodiscard]] const QList<Region>& locations() const { return m_locations; }

    // --- Key entry ---

    // Starts a set-up (a replacement when a server is managed): the saved key is checked, or the
    // key entry shows. Ignored while building.
    void begin();
    // Starts the replacement of the managed server, preferring its location. Ignored while
    // building or without a managed server.
    void beginReplace();
    // The clipboard's text whenever the panel opens: on the key entry, a text of exactly a
    // key's form that was not just tried is checked at once. Otherwise (and while a preview
    // shows) nothing, silently.
    void checkClipboard(const std::optional<QString>& text);
    // The paste button: a text that fits the paste rule is checked; otherwise keyMessage says
    // the clipboard holds no key. Ignored while building.
    void paste(const std::optional<QString>& text);
    static bool looksLikeKey(const QString& text);

    // --- Location choice ---

    // On the confirm screen, shows the given location instead; ignored on every other screen.
    void choose(const Region& region);

    // --- Build lifecycle ---

    // Starts the build at the confirmed location; for a replacement the tunnel's current
    // profile is kept first, to switch back to.
    void build();
    // Closes the set-up page where that loses nothing; a build whose server exists asks instead.
    // Ignored while building, and while a problem shows of a build that may not be stopped.
    void close();
    // Stops the build in progress and deletes what it made. Ignored while the tunnel may run
    // the new server: at the test stage and while switching back.
    void cancel();
    // Once at launch: retries the pending deletions and continues a saved build.
    void resume();
    // A problem button; acts only while a problem shows.
    void perform(BuildProblem::Action action);
    // The text behind a problem's "Copy Details".
    QCoro::Task<QString> details();

    // --- Managed server ---

    // Keeps the managed server through its replacement (or no longer).
    void setKeep(bool keep);
    // Forgets the managed server and deletes it at the provider, unless it is kept and
    // `evenIfKept` is false.
    void releaseManaged(bool evenIfKept);
    void dismissReplacedNotice();
    // A canned state for demonstrations and screenshots; writes no file.
    void preview(
        const SetupScreen& screen, const std::optional<BuildJob>& job, const std::optional<QString>& replacing);

    // --- Pending deletions ---

    // One more run over the pending deletions, after any run in progress; ends with that run.
    QCoro::Task<> retryPendingDeletes();

Q_SIGNALS:
    // Any published value changed.
    void changed();
    void screenChanged();
    void showLocationsChanged();
    void confirmingCancelChanged();
    void jobChanged();
    void keyMessageChanged();
    void rankedRegionsChanged();
    void fastestIDChanged();
    void latenciesChanged();
    void managedChanged();
    void replacingChanged();
    void replacedAtChanged();

private:
    // Every assignment runs the screen rule, also when the value is the same.
    void setScreen(const std::optional<SetupScreen>& screen);
    // Publishes only; saveJob() also writes "build.json".
    void setJob(const std::optional<BuildJob>& job);
    void saveJob(const std::optional<BuildJob>& job);
    void setKeyMessage(const std::optional<QString>& message);
    void setReplacing(const std::optional<QString>& replacing);
    // Publishes and writes "server.json" (removed when none): the two always change together.
    void setManaged(const std::optional<ManagedServer>& server);

    // The key check: at most one runs; a newer one cancels the older, which then changes nothing.
    void startWithSavedKey(const std::optional<Region>& preferred);
    void startKeyCheck(const QString& key, const std::optional<Region>& preferred);
    QCoro::Task<> checkSavedKey(std::optional<Region> preferred, CancelToken token);
    QCoro::Task<> useKey(QString key, std::optional<Region> preferred, CancelToken token);
    // Asks the provider and measures the locations, then publishes the ranking in one go.
    QCoro::Task<> prepare(std::shared_ptr<VultrAPI> api, CancelToken token);

    // The build run: at most one runs; a newer one cancels the older.
    void drive();
    // The pipeline's driver: finds the key (showing the key entry without one), pauses a broken
    // tunnel, then runs the saved job's stages.
    QCoro::Task<> run(CancelToken token);
    // Runs the job's stages with the run's one provider client until the job is gone, a stage
    // stops with a problem or the run is cancelled, and shows what a stage failed with.
    QCoro::Task<> runStages(std::shared_ptr<VultrAPI> vultr, CancelToken token);
    // What the create stage works with; its closures hold the builder weakly.
    CreateStage::Inputs createInputs();
    // Prepares the locations again and gives what the create stage needs of them.
    QCoro::Task<CreateStage::Offer> offer(std::shared_ptr<VultrAPI> vultr, CancelToken token);
    // The last stage of a run, and what its outcome means for the records.
    QCoro::Task<> test(BuildJob job, CancelToken token);
    // The tunnel connected with the new server of `job`.
    void finish(const BuildJob& job);
    // Gives the build up after its test: the job goes, and the page says why.
    void settleUnreachable(const BuildJob& job);
    void settleNotWorking(const BuildJob& job);
    // Switches the tunnel back to the server a failed replacement was to replace.
    QCoro::Task<> rollBack(CancelToken token);
    // A new build in the job's location, dropping the job's server.
    void rebuild();

    // The location of the table with this id.
    [[nodiscard]] std::optional<Region> location(const QString& id) const;

    // Queues a server for deletion at the provider and starts a deletion run.
    void discard(const QString& entry);

    // Collaborators.
    BuildFiles m_files;
    std::shared_ptr<SecretStore> m_secret;
    MakeVultr m_makeVultr;
    std::shared_ptr<SSHRunner> m_ssh;
    Timing m_timing;
    MeasureLatency m_measure;
    CheckReach m_reach;
    QString m_installScript;
    ServerRelease m_release;
    QString m_deviceName;
    QList<Region> m_locations;
    FunnelStep::Sink m_milestones;
    Clock& m_clock;
    BuildHost::Weak m_host;

    // Published state.
    std::optional<SetupScreen> m_screen;
    bool m_showLocations = false;
    bool m_confirmingCancel = false;
    std::optional<BuildJob> m_job;
    std::optional<QString> m_keyMessage;
    QList<Region> m_rankedRegions;
    std::optional<QString> m_fastestID;
    Latencies m_latencies;
    std::optional<ManagedServer> m_managed;
    std::optional<QString> m_replacing;
    std::optional<QDateTime> m_replacedAt;

    // Working state.
    // The cheapest usable plan per location id, and the image, from the last preparation.
    QHash<QString, VultrPlan> m_plans;
    std::optional<qint64> m_osID;
    // The location of the last build the test stage gave up; a restart offers it again.
    std::optional<Region> m_lastRegion;
    // The screen and job were put up by preview().
    bool m_previewing = false;
    // When the current build run began.
    QDateTime m_runStarted;
    // The key check and the build run in progress, each given up through its token.
    CancelToken m_keyTask;
    CancelToken m_task;

    std::shared_ptr<KeyEntry> m_keys;
    PendingDeletions* m_deletions;
};
