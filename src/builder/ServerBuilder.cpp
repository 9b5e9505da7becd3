#include "builder/ServerBuilder.h"

#include "builder/BuildDetails.h"
#include "builder/BuildPipeline.h"
#include "builder/BuildRun.h"
#include "builder/InstallStage.h"
#include "builder/KeyEntry.h"
#include "builder/LocationChoice.h"
#include "builder/PendingDeletions.h"
#include "builder/StartUpStage.h"
#include "platform/Brand.h"
#include "platform/Cancelled.h"
#include "platform/Clock.h"
#include "platform/Publish.h"
#include "provider/FunnelStep.h"
#include "provider/SSHRunner.h"
#include "provider/SecretStore.h"
#include "provider/VultrError.h"

#include <QPointer>

ServerBuilder::ServerBuilder(BuildFiles files, std::shared_ptr<SecretStore> secret, MakeVultr makeVultr,
    std::shared_ptr<SSHRunner> ssh, Timing timing, MeasureLatency measure, CheckReach reach, QString installScript,
    QString deviceName, QList<Region> locations, FunnelStep::Sink milestones, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_files(std::move(files))
    , m_secret(std::move(secret))
    , m_makeVultr(std::move(makeVultr))
    , m_ssh(std::move(ssh))
    , m_timing(timing)
    , m_measure(std::move(measure))
    , m_reach(std::move(reach))
    , m_installScript(std::move(installScript))
    , m_deviceName(std::move(deviceName))
    , m_locations(std::move(locations))
    , m_milestones(std::move(milestones))
    , m_clock(clock)
    , m_runStarted(clock.now())
    , m_keys(std::make_shared<KeyEntry>(m_secret))
    , m_deletions(new PendingDeletions(m_files, m_keys, m_makeVultr, clock, m_timing.deleteRetry, this))
{
    m_managed = m_files.loadManaged();
}

ServerBuilder::~ServerBuilder()
{
    m_keyTask.cancel();
    m_task.cancel();
}

void ServerBuilder::setHost(BuildHost* host)
{
    m_host = BuildHost::Weak(host);
}

// --- Published state ---

void ServerBuilder::setScreen(const std::optional<SetupScreen>& screen)
{
    publish(this, m_screen, screen, &ServerBuilder::screenChanged);
    setShowLocations(false);
    setConfirmingCancel(false);
    // A page closed while a build is saved leaves the pause in force: the build goes on.
    if (!m_screen && !m_job) {
        if (BuildHost* host = this->host()) {
            host->endTunnelPause();
        }
    }
}

void ServerBuilder::setShowLocations(bool show)
{
    publish(this, m_showLocations, show, &ServerBuilder::showLocationsChanged);
}

void ServerBuilder::setConfirmingCancel(bool confirming)
{
    publish(this, m_confirmingCancel, confirming, &ServerBuilder::confirmingCancelChanged);
}

void ServerBuilder::setJob(const std::optional<BuildJob>& job)
{
    publish(this, m_job, job, &ServerBuilder::jobChanged);
}

void ServerBuilder::saveJob(const std::optional<BuildJob>& job)
{
    setJob(job);
    m_files.saveJob(job);
}

void ServerBuilder::setKeyMessage(const std::optional<QString>& message)
{
    publish(this, m_keyMessage, message, &ServerBuilder::keyMessageChanged);
}

void ServerBuilder::setReplacing(const std::optional<QString>& replacing)
{
    publish(this, m_replacing, replacing, &ServerBuilder::replacingChanged);
}

void ServerBuilder::setManaged(const std::optional<ManagedServer>& server)
{
    publish(this, m_managed, server, &ServerBuilder::managedChanged);
    m_files.saveManaged(server);
}

// --- Derived values ---

bool ServerBuilder::isBuilding() const
{
    return m_screen && m_screen->is(SetupScreen::Kind::building);
}

bool ServerBuilder::setupInProgress() const
{
    return m_screen.has_value() || m_job.has_value();
}

bool ServerBuilder::tunnelPaused() const
{
    const BuildHost* host = this->host();
    return host && host->tunnelPaused();
}

bool ServerBuilder::canKeep() const
{
    return m_managed.has_value();
}

bool ServerBuilder::replacingKept() const
{
    return m_replacing && m_managed && *m_replacing == m_managed->instanceID && m_managed->kept();
}

QString ServerBuilder::tunnelPausedNote()
{
    return Brand::name
        + QStringLiteral(" is off for now, because your server isn't answering. It comes back on when this is done.");
}

std::optional<double> ServerBuilder::price(const Region& region) const
{
    const auto plan = m_plans.constFind(region.id);
    if (plan == m_plans.cend()) {
        return std::nullopt;
    }
    return plan->monthlyCost;
}

// --- Key entry ---

bool ServerBuilder::looksLikeKey(const QString& text)
{
    return KeyEntry::looksLikeKey(text);
}

void ServerBuilder::begin()
{
    if (isBuilding()) {
        return;
    }
    if (m_managed) {
        beginReplace();
        return;
    }
    m_previewing = false;
    setReplacing(std::nullopt);
    startWithSavedKey(std::nullopt);
}

void ServerBuilder::beginReplace()
{
    if (isBuilding() || !m_managed) {
        return;
    }
    m_previewing = false;
    setReplacing(m_managed->instanceID);
    startWithSavedKey(location(m_managed->region));
}

void ServerBuilder::checkClipboard(const std::optional<QString>& text)
{
    // A demonstration's key entry takes nothing from the user's clipboard.
    if (m_previewing || !m_screen || !m_screen->is(SetupScreen::Kind::connect)) {
        return;
    }
    if (const auto key = m_keys->takeFromClipboard(text)) {
        startKeyCheck(*key, std::nullopt);
    }
}

void ServerBuilder::paste(const std::optional<QString>& text)
{
    if (isBuilding()) {
        return;
    }
    if (const auto key = m_keys->takeFromPaste(text)) {
        startKeyCheck(*key, std::nullopt);
        return;
    }
    setKeyMessage(KeyEntry::notAKey);
}

void ServerBuilder::startWithSavedKey(const std::optional<Region>& preferred)
{
    m_keyTask.cancel();
    setKeyMessage(std::nullopt);
    m_keyTask = CancelToken();
    checkSavedKey(preferred, m_keyTask);
}

void ServerBuilder::startKeyCheck(const QString& key, const std::optional<Region>& preferred)
{
    m_keyTask.cancel();
    m_keyTask = CancelToken();
    useKey(key, preferred, m_keyTask);
}

QCoro::Task<> ServerBuilder::checkSavedKey(std::optional<Region> preferred, CancelToken token)
{
    QPointer<ServerBuilder> self(this);
    const auto keys = m_keys;
    // The keychain answers asynchronously; the lookup belongs to this check, so a newer check
    // started meanwhile drops what it found.
    const std::optional<QString> key = co_await keys->savedKey();
    if (!self || token.isCancelled()) {
        co_return;
    }
    if (!key) {
        // A key given later on the key entry is checked without a preferred location.
        setScreen(SetupScreen::connect());
        FunnelStep(FunnelStep::vultrStep).reach(m_milestones);
        co_return;
    }
    co_await useKey(*key, std::move(preferred), std::move(token));
}

QCoro::Task<> ServerBuilder::useKey(QString key, std::optional<Region> preferred, CancelToken token)
{
    if (isBuilding() || token.isCancelled()) {
        co_return;
    }
    setScreen(SetupScreen::checkingKey());
    setKeyMessage(std::nullopt);

    QPointer<ServerBuilder> self(this);
    const auto keys = m_keys;
    const std::shared_ptr<VultrAPI> api = m_makeVultr(key);
    std::exception_ptr failure;
    try {
        if (BuildHost* host = this->host()) {
            co_await host->pauseBrokenTunnel();
        }
        if (!self) {
            co_return;
        }
        token.throwIfCancelled();
        co_await api->checkKey(token);
        if (!self) {
            co_return;
        }
        token.throwIfCancelled();
        FunnelStep(FunnelStep::vultrKeyOK).reach(m_milestones);
        co_await keys->accepted(key);
        if (!self) {
            co_return;
        }
        token.throwIfCancelled();
        if (m_job) {
            // A build waited for its key.
            setScreen(SetupScreen::building());
            drive();
            co_return;
        }
        co_await prepare(api, token);
        if (!self) {
            co_return;
        }
        token.throwIfCancelled();
        if (m_rankedRegions.isEmpty()) {
            setScreen(SetupScreen::problem(BuildProblem::noLocationAvailable()));
        } else {
            setScreen(SetupScreen::confirm(LocationChoice::preselect(m_rankedRegions, preferred)));
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }

    if (!self) {
        co_return;
    }
    // A check given up while a call was under way shows nothing, whatever the call returned.
    const KeyEntry::Failure kind = token.isCancelled() ? KeyEntry::Failure::cancelled : KeyEntry::classify(failure);
    if (kind == KeyEntry::Failure::cancelled) {
        co_return;
    }
    co_await keys->failed(key, kind);
    if (!self || token.isCancelled()) {
        co_return;
    }
    switch (kind) {
    case KeyEntry::Failure::cancelled:
        break;
    case KeyEntry::Failure::invalidKey:
    case KeyEntry::Failure::networkNotAllowed:
        setKeyMessage(BuildProblem::describe(failure));
        setScreen(SetupScreen::connect());
        break;
    case KeyEntry::Failure::other:
        setScreen(SetupScreen::problem(BuildProblem::keyCheckFailed(BuildProblem::describe(failure))));
        break;
    }
}

// --- Location choice ---

QCoro::Task<> ServerBuilder::prepare(std::shared_ptr<VultrAPI> api, CancelToken token)
{
    QPointer<ServerBuilder> self(this);
    auto preparing = LocationChoice::prepare(std::move(api), m_locations, m_measure, token);
    LocationChoice::Prepared found = co_await preparing;
    if (!self) {
        throw Cancelled();
    }
    token.throwIfCancelled();
    m_osID = found.osID;
    m_plans = std::move(found.plans);
    publish(this, m_rankedRegions, found.ranked, &ServerBuilder::rankedRegionsChanged);
    publish(this, m_fastestID, found.fastestID, &ServerBuilder::fastestIDChanged);
    publish(this, m_latencies, found.latencies, &ServerBuilder::latenciesChanged);
}

void ServerBuilder::choose(const Region& region)
{
    if (!m_screen || !m_screen->is(SetupScreen::Kind::confirm)) {
        return;
    }
    setScreen(SetupScreen::confirm(region));
}

// --- Build run ---

void ServerBuilder::drive()
{
    m_task.cancel();
    m_task = CancelToken();
    run(m_task);
}

QCoro::Task<> ServerBuilder::run(CancelToken token)
{
    QPointer<ServerBuilder> self(this);
    const auto keys = m_keys;
    const std::optional<QString> key = co_await keys->savedKey();
    if (!self || token.isCancelled()) {
        co_return;
    }
    if (!key) {
        // The job stays saved and goes on once a key has been entered.
        setScreen(SetupScreen::connect());
        co_return;
    }
    if (BuildHost* host = this->host()) {
        co_await host->pauseBrokenTunnel();
        if (!self) {
            co_return;
        }
    }
    if (token.isCancelled()) {
        co_return;
    }
    m_runStarted = m_clock.now();
    // One client for the whole run.
    auto staging = runStages(m_makeVultr(*key), token);
    co_await staging;
}

QCoro::Task<> ServerBuilder::runStages(std::shared_ptr<VultrAPI> vultr, CancelToken token)
{
    QPointer<ServerBuilder> self(this);
    const BuildRun run { std::move(vultr), m_ssh, &m_clock, m_timing, m_runStarted, token, [self](const BuildJob& job) {
                            if (self) {
                                self->saveJob(job);
                            }
                        } };
    BuildPipeline::Stages stages;
    stages.create = [self, run](BuildJob job) {
        if (!self) {
            throw Cancelled();
        }
        return CreateStage::run(std::move(job), run, self->createInputs());
    };
    stages.startUp = [run](BuildJob job) { return StartUpStage::run(std::move(job), run); };
    stages.install = [run](BuildJob job) { return InstallStage::run(std::move(job), run); };
    stages.test = [self, token](BuildJob job) {
        if (!self) {
            throw Cancelled();
        }
        return self->test(std::move(job), token);
    };
    auto running = BuildPipeline::run(
        [self]() { return self ? self->m_job : std::optional<BuildJob>(); }, std::move(stages), token);
    const BuildPipeline::Outcome outcome = co_await running;
    if (!self || token.isCancelled()) {
        co_return;
    }
    switch (outcome.kind) {
    case BuildPipeline::Outcome::Kind::ended:
        break;
    case BuildPipeline::Outcome::Kind::problem:
        setScreen(SetupScreen::problem(*outcome.problem));
        FunnelStep(FunnelStep::buildFailed).reach(m_milestones);
        break;
    case BuildPipeline::Outcome::Kind::restart:
        saveJob(std::nullopt);
        setScreen(SetupScreen::checkingKey());
        startWithSavedKey(outcome.region);
        break;
    }
}

CreateStage::Inputs ServerBuilder::createInputs()
{
    QPointer<ServerBuilder> self(this);
    return { m_installScript, m_deviceName, CreateStage::Offer { m_plans, m_osID, m_rankedRegions },
        [self](std::shared_ptr<VultrAPI> vultr, CancelToken token) {
            if (!self) {
                throw Cancelled();
            }
            return self->offer(std::move(vultr), std::move(token));
        },
        // A server made for a build given up as the application closed must still go: the list
        // on disk is worked through at the next launch.
        [self, files = m_files](const QString& id) {
            if (self) {
                self->discard(id);
            } else {
                files.addPendingDelete(id);
            }
        } };
}

QCoro::Task<CreateStage::Offer> ServerBuilder::offer(std::shared_ptr<VultrAPI> vultr, CancelToken token)
{
    QPointer<ServerBuilder> self(this);
    auto preparing = prepare(std::move(vultr), token);
    co_await preparing;
    if (!self) {
        throw Cancelled();
    }
    co_return CreateStage::Offer { m_plans, m_osID, m_rankedRegions };
}

QCoro::Task<> ServerBuilder::test(BuildJob job, CancelToken token)
{
    // Not built yet: the test stage. Until then a run ends with the job saved at this stage.
    Q_UNUSED(job);
    Q_UNUSED(token);
    co_return;
}

// --- Build lifecycle ---

void ServerBuilder::build()
{
    // Not built yet: starting a build from the confirm screen.
}

void ServerBuilder::close()
{
    // Not built yet: closing the set-up page.
}

void ServerBuilder::cancel()
{
    // Not built yet: stopping a build and deleting what it made.
}

void ServerBuilder::resume()
{
    // The pending deletions at once, whatever else happens at launch.
    auto deleting = m_deletions->retryPendingDeletes();
    Q_UNUSED(deleting);
    if (!m_job) {
        if (const auto saved = m_files.loadJob()) {
            BuildJob job = saved->job;
            // A record without its token got a fresh one, which exists nowhere else yet: it is
            // saved before any server can be tagged with it.
            if (saved->tokenWasMissing) {
                m_files.saveJob(job);
            }
            setJob(job);
            setReplacing(job.replacing);
            setScreen(SetupScreen::building());
            drive();
            return;
        }
    }
    if (!m_job && !m_screen) {
        // A tunnel paused for a set-up in an earlier run comes back on.
        if (BuildHost* host = this->host()) {
            host->endTunnelPause();
        }
    }
}

void ServerBuilder::perform(BuildProblem::Action action)
{
    // Not built yet: the problem buttons.
    Q_UNUSED(action);
}

QCoro::Task<QString> ServerBuilder::details()
{
    // The job as it is now; the log lines come later, whatever the build does meanwhile.
    auto collecting = BuildDetails::collect(m_job, m_ssh, CancelToken());
    co_return co_await collecting;
}

// --- Managed server ---

void ServerBuilder::setKeep(bool keep)
{
    // Not built yet: keeping the managed server.
    Q_UNUSED(keep);
}

void ServerBuilder::releaseManaged(bool evenIfKept)
{
    // Not built yet: releasing the managed server.
    Q_UNUSED(evenIfKept);
}

void ServerBuilder::dismissReplacedNotice()
{
    publish(this, m_replacedAt, std::optional<QDateTime>(), &ServerBuilder::replacedAtChanged);
}

void ServerBuilder::preview(
    const SetupScreen& screen, const std::optional<BuildJob>& job, const std::optional<QString>& replacing)
{
    // Not built yet: the demonstration state.
    Q_UNUSED(screen);
    Q_UNUSED(job);
    Q_UNUSED(replacing);
}

std::optional<Region> ServerBuilder::location(const QString& id) const
{
    for (const Region& region : m_locations) {
        if (region.id == id) {
            return region;
        }
    }
    return std::nullopt;
}

// --- Pending deletions ---

QCoro::Task<> ServerBuilder::retryPendingDeletes()
{
    return m_deletions->retryPendingDeletes();
}

void ServerBuilder::discard(const QString& entry)
{
    m_deletions->discard(entry);
}
