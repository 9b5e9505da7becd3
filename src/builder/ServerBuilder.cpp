/*
 * Drives server set-up from key entry to a working server: it publishes the screen, job and
 * location state the UI shows, checks the provider key, prepares locations through LocationChoice,
 * runs the pipeline stages and settles the test outcome into a managed record, a retry or a switch
 * back. Key checks run under m_keyTask and builds under m_task; starting one cancels the previous
 * token, and resumptions check a QPointer to this object before they touch members. saveJob
 * mirrors the job to disk so resume() can pick it up at the next launch, and unwanted servers go
 * to PendingDeletions.
 */
#include "builder/ServerBuilder.h"

#include "builder/BuildDetails.h"
#include "builder/BuildPipeline.h"
#include "builder/BuildPreview.h"
#include "builder/BuildRun.h"
#include "builder/InstallStage.h"
#include "builder/KeyEntry.h"
#include "builder/Lifecycle.h"
#include "builder/LocationChoice.h"
#include "builder/ManagedServers.h"
#include "builder/PendingDeletions.h"
#include "builder/StartUpStage.h"
#include "builder/SwitchBack.h"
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
    ServerRelease release, QString deviceName, QList<Region> locations, FunnelStep::Sink milestones, Clock& clock,
    QObject* parent)
    : QObject(parent)
    , m_files(std::move(files))
    , m_secret(std::move(secret))
    , m_makeVultr(std::move(makeVultr))
    , m_ssh(std::move(ssh))
    , m_timing(timing)
    , m_measure(std::move(measure))
    , m_reach(std::move(reach))
    , m_installScript(std::move(installScript))
    , m_release(std::move(release))
    , m_deviceName(std::move(deviceName))
    , m_locations(std::move(locations))
    , m_milestones(std::move(milestones))
    , m_clock(clock)
    , m_runStarted(clock.now())
    , m_keys(std::make_shared<KeyEntry>(m_secret))
    , m_deletions(new PendingDeletions(m_files, m_keys, m_makeVultr, clock, m_timing.deleteRetry, this))
{
    // The managed record is read from disk once, here; from then on setManaged keeps memory and
    // the file in step.
    m_managed = m_files.loadManaged();
}

ServerBuilder::~ServerBuilder()
{
    // Cancelling both tokens hands cancellation to the provider calls and waits that hold them;
    // coroutines that resume afterwards find their QPointer null and return.
    m_keyTask.cancel();
    m_task.cancel();
}

void ServerBuilder::setHost(BuildHost* host)
{
    // The host is held weakly: callers fetch it through host() and skip the host's part when that
    // gives null.
    m_host = BuildHost::Weak(host);
}

// --- Published state ---

void ServerBuilder::setScreen(const std::optional<SetupScreen>& screen)
{
    publish(this, m_screen, screen, &ServerBuilder::screenChanged);
    // Any screen change closes the location list and the cancel confirmation, so neither carries
    // over to the next screen.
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
    // Publishes and writes in one step; the callback that BuildRun gets goes through here, so each
    // stage's progress reaches the file that resume() reads at the next launch.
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
    // Memory and the file change together, including to none when the server is released.
    m_files.saveManaged(server);
}

// --- Derived values ---

bool ServerBuilder::isBuilding() const
{
    // Only the building screen counts, so a saved job whose page is closed does not block begin();
    // useKey then sends it back to building.
    return m_screen && m_screen->is(SetupScreen::Kind::building);
}

bool ServerBuilder::setupInProgress() const
{
    // An open page or a saved job is enough on its own; a build whose page was closed still counts
    // as set-up in progress.
    return m_screen.has_value() || m_job.has_value();
}

bool ServerBuilder::tunnelPaused() const
{
    const BuildHost* host = this->host();
    return host && host->tunnelPaused();
}

bool ServerBuilder::canKeep() const
{
    // Keeping needs a managed server; setKeep refuses to turn keeping on without one.
    return m_managed.has_value();
}

bool ServerBuilder::replacingKept() const
{
    return ManagedServers::replacingKept(m_replacing, m_managed);
}

QString ServerBuilder::tunnelPausedNote()
{
    return Brand::name
        + QStringLiteral(" is off for now, because your server isn't answering. It comes back on when this is done.");
}

std::optional<double> ServerBuilder::price(const Region& region) const
{
    // m_plans holds only the locations that got a usable plan in the last preparation (or the
    // preview's plans), so a location missing from it has no price.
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
    // When a server is already managed, starting set-up means replacing it, with its location
    // preferred.
    if (m_managed) {
        beginReplace();
        return;
    }
    m_previewing = false;
    // A fresh build replaces nothing and starts with no preferred location.
    setReplacing(std::nullopt);
    startWithSavedKey(std::nullopt);
}

void ServerBuilder::beginReplace()
{
    if (isBuilding() || !m_managed) {
        return;
    }
    m_previewing = false;
    // location() gives none when the managed region is no longer among the configured locations,
    // and preselect then falls back to the first ranked location.
    setReplacing(m_managed->instanceID);
    startWithSavedKey(location(m_managed->region));
}

void ServerBuilder::checkClipboard(const std::optional<QString>& text)
{
    // A demonstration's key entry takes nothing from the user's clipboard.
    if (m_previewing || !m_screen || !m_screen->is(SetupScreen::Kind::connect)) {
        return;
    }
    // Only text that KeyEntry takes from the clipboard starts a check; any other text is ignored
    // silently, unlike in paste().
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
    // A paste that is not a key leaves the screen as it is and only shows the message.
    setKeyMessage(KeyEntry::notAKey);
}

void ServerBuilder::startWithSavedKey(const std::optional<Region>& preferred)
{
    // Cancelling the old token before replacing it makes a key check that is still under way drop
    // its result when it resumes.
    m_keyTask.cancel();
    setKeyMessage(std::nullopt);
    m_keyTask = CancelToken();
    checkSavedKey(preferred, m_keyTask);
}

void ServerBuilder::startKeyCheck(const QString& key, const std::optional<Region>& preferred)
{
    // Unlike startWithSavedKey, this leaves the key message alone; useKey clears it once the check
    // actually starts.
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
        // The milestone is reached only on this path, where no key was saved and the user has to
        // enter one.
        FunnelStep(FunnelStep::vultrStep).reach(m_milestones);
        co_return;
    }
    // A saved key goes through the same check as a typed one, keeping the preferred location and
    // this check's token.
    co_await useKey(*key, std::move(preferred), std::move(token));
}

QCoro::Task<> ServerBuilder::useKey(QString key, std::optional<Region> preferred, CancelToken token)
{
    // A key check never interrupts a build, and a check cancelled before it starts changes nothing
    // on screen.
    if (isBuilding() || token.isCancelled()) {
        co_return;
    }
    setScreen(SetupScreen::checkingKey());
    setKeyMessage(std::nullopt);

    QPointer<ServerBuilder> self(this);
    const auto keys = m_keys;
    // One client, built from the candidate key, serves both the check and the location
    // preparation.
    const std::shared_ptr<VultrAPI> api = m_makeVultr(key);
    // The exception is carried out of the catch block because the handling below uses co_await,
    // which C++ does not allow inside a handler.
    std::exception_ptr failure;
    try {
        if (BuildHost* host = this->host()) {
            co_await host->pauseBrokenTunnel();
        }
        if (!self) {
            co_return;
        }
        // After each wait the same two checks follow: a vanished object returns silently, and a
        // cancelled token throws into the catch below, where it is classed as cancelled and shows
        // nothing.
        token.throwIfCancelled();
        co_await api->checkKey(token);
        if (!self) {
            co_return;
        }
        token.throwIfCancelled();
        FunnelStep(FunnelStep::vultrKeyOK).reach(m_milestones);
        // A keychain that refuses the key fails the check like any other error, with the
        // keychain's own message: going on would leave the user believing the key saved.
        co_await keys->accepted(key);
        if (!self) {
            co_return;
        }
        token.throwIfCancelled();
        if (m_job) {
            // A build waited for its key.
            setScreen(SetupScreen::building());
            // The saved job already carries its region, so neither a preparation nor the confirm
            // screen is needed; drive() starts the build under a new m_task.
            drive();
            co_return;
        }
        co_await prepare(api, token);
        if (!self) {
            co_return;
        }
        token.throwIfCancelled();
        // Preparation ranks only the locations that have a usable plan, so it can rank none; the
        // user then gets a problem screen instead of an empty confirm screen.
        if (m_rankedRegions.isEmpty()) {
            setScreen(SetupScreen::problem(BuildProblem::noLocationAvailable()));
        } else {
            // preselect takes the preferred location only if it is ranked; for example, a replaced
            // server's region that has no usable plan now falls back to the first ranked location.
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
    // keys->failed may itself wait, so the object and the token are checked again after it.
    co_await keys->failed(key, kind);
    if (!self || token.isCancelled()) {
        co_return;
    }
    switch (kind) {
    // This case has already returned above; it is listed only so that every kind is handled.
    case KeyEntry::Failure::cancelled:
        break;
    // A bad key or a refused network sends the user back to the key entry with the message; every
    // other failure becomes a problem screen.
    case KeyEntry::Failure::invalidKey:
    case KeyEntry::Failure::networkNotAllowed:
        setKeyMessage(BuildProblem::describe(failure, BuildProblem::keyCheckFailedText));
        setScreen(SetupScreen::connect());
        break;
    case KeyEntry::Failure::other:
        setScreen(SetupScreen::problem(
            BuildProblem::keyCheckFailed(BuildProblem::describe(failure, BuildProblem::keyCheckFailedText))));
        break;
    }
}

// --- Location choice ---

QCoro::Task<> ServerBuilder::prepare(std::shared_ptr<VultrAPI> api, CancelToken token)
{
    QPointer<ServerBuilder> self(this);
    // The configured locations are passed by value, and nothing on this object changes until the
    // whole preparation has succeeded.
    auto preparing = LocationChoice::prepare(std::move(api), m_locations, m_measure, token);
    LocationChoice::Prepared found = co_await preparing;
    if (!self) {
        // A vanished object is raised as Cancelled, so callers such as offer() and useKey treat it
        // as given up rather than as a result.
        throw Cancelled();
    }
    token.throwIfCancelled();
    // The image and the plans are stored without a signal; only the ranking, the fastest id and
    // the latencies are published.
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
    // choose only moves the selection within the confirm screen; on any other screen it does
    // nothing.
    setScreen(SetupScreen::confirm(region));
}

// --- Build run ---

void ServerBuilder::drive()
{
    // Each run gets a new token, so an earlier run sees its own token cancelled and drops its
    // outcome.
    m_task.cancel();
    m_task = CancelToken();
    run(m_task);
}

QCoro::Task<> ServerBuilder::run(CancelToken token)
{
    QPointer<ServerBuilder> self(this);
    const auto keys = m_keys;
    // The key is looked up for each run rather than carried over from the check, so a resumed job
    // uses whatever key is saved now.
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
    // BuildRun receives this moment, and it is taken after the pause, so the wait for the tunnel
    // is not counted in it.
    m_runStarted = m_clock.now();
    // One client for the whole run.
    auto staging = runStages(m_makeVultr(*key), token);
    co_await staging;
}

QCoro::Task<> ServerBuilder::runStages(std::shared_ptr<VultrAPI> vultr, CancelToken token)
{
    QPointer<ServerBuilder> self(this);
    // The save callback captures a QPointer, so a stage that saves after this object is gone
    // writes nothing.
    const BuildRun run { std::move(vultr), m_ssh, &m_clock, m_timing, m_runStarted, token, [self](const BuildJob& job) {
                            if (self) {
                                self->saveJob(job);
                            }
                        } };
    BuildPipeline::Stages stages;
    // The stages that need this object's state throw Cancelled once it is gone; startUp and
    // install need only the run.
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
    // A restart drops the job and goes back through the key check, with the region the pipeline
    // proposes as the preferred one.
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
    // The release is filled in here, when a server is about to get the script; a script that
    // could not install is no script, and the create stage stops before anything is bought.
    return { m_release.installer(m_installScript), m_deviceName,
        CreateStage::Offer { m_plans, m_osID, m_rankedRegions },
        [self](std::shared_ptr<VultrAPI> vultr, CancelToken token) {
            if (!self) {
                throw Cancelled();
            }
            // offer() prepares the locations afresh with the run's client, which lets the create
            // stage get a new offer during a build.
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
    // The offer is read after preparation, so it holds exactly what that preparation just stored
    // and published.
    co_return CreateStage::Offer { m_plans, m_osID, m_rankedRegions };
}

QCoro::Task<> ServerBuilder::test(BuildJob job, CancelToken token)
{
    QPointer<ServerBuilder> self(this);
    // TestStage gets the weak host and the connect limit; its outcome alone decides below how the
    // job is settled.
    auto testing = TestStage::run(job, TestStage::Inputs { m_host, m_ssh, m_reach, m_timing.connectLimit, token });
    const TestStage::Outcome outcome = co_await testing;
    if (!self || token.isCancelled()) {
        co_return;
    }
    switch (outcome) {
    case TestStage::Outcome::nothing:
        break;
    case TestStage::Outcome::connected:
        finish(job);
        break;
    case TestStage::Outcome::unreachable:
        settleUnreachable(job);
        break;
    case TestStage::Outcome::notWorking:
        settleNotWorking(job);
        break;
    // The switch back runs under the build's token, so cancelling the build also ends the switch.
    case TestStage::Outcome::switchBack: {
        auto switching = rollBack(token);
        co_await switching;
        break;
    }
    }
}

void ServerBuilder::finish(const BuildJob& job)
{
    // The old record is copied before setManaged overwrites it, because deletesReplaced needs it:
    // if the old server was kept and its id equals job.replacing, it is not discarded.
    const std::optional<ManagedServer> old = m_managed;
    setManaged(ManagedServers::record(job));
    // The profile kept for switching back is no longer needed once the new server works.
    m_files.remove(m_files.previousProfile());
    saveJob(std::nullopt);
    setReplacing(std::nullopt);
    setScreen(std::nullopt);
    FunnelStep(FunnelStep::buildOK).reach(m_milestones);
    if (job.replacing) {
        // The notice time stays published until dismissReplacedNotice clears it; deleting the old
        // server is left to PendingDeletions.
        publish(this, m_replacedAt, std::optional<QDateTime>(m_clock.now()), &ServerBuilder::replacedAtChanged);
        if (ManagedServers::deletesReplaced(old, *job.replacing)) {
            discard(*job.replacing);
        }
    }
}

void ServerBuilder::settleUnreachable(const BuildJob& job)
{
    // Kept so that "Try Another Location", a repeated key check and rebuild can start from this
    // region.
    m_lastRegion = job.region;
    // The tunnel never ran the new server: the old profile is still the current one.
    m_files.remove(m_files.previousProfile());
    saveJob(std::nullopt);
    // The unreachable server was never run by the tunnel, so it is discarded whenever it got an
    // instance id.
    if (job.instanceID) {
        discard(*job.instanceID);
    }
    setScreen(SetupScreen::problem(BuildProblem::unreachableHere(job.replacing.has_value())));
    FunnelStep(FunnelStep::buildFailed).reach(m_milestones);
}

void ServerBuilder::settleNotWorking(const BuildJob& job)
{
    // The tunnel runs it, so it becomes the user's server; "Try Another Location" replaces it.
    setManaged(ManagedServers::record(job));
    m_lastRegion = job.region;
    saveJob(std::nullopt);
    // Marking the new server as the one being replaced makes the next build replace it.
    setReplacing(job.instanceID);
    setScreen(SetupScreen::problem(BuildProblem::notWorkingHere()));
    FunnelStep(FunnelStep::buildFailed).reach(m_milestones);
}

QCoro::Task<> ServerBuilder::rollBack(CancelToken token)
{
    // A switch back needs a job with a created instance and a host; without them it returns at
    // once.
    if (!m_job || !m_job->instanceID || !host()) {
        co_return;
    }
    QPointer<ServerBuilder> self(this);
    auto switching = SwitchBack::run(m_host, m_files, token);
    const SwitchBack::Outcome outcome = co_await switching;
    if (!self || token.isCancelled()) {
        co_return;
    }
    switch (outcome) {
    case SwitchBack::Outcome::nothing:
        break;
    case SwitchBack::Outcome::refused:
        // The job and the kept profile stay, so "Try Again" asks again.
        setScreen(SetupScreen::problem(BuildProblem::switchBackRefused()));
        break;
    case SwitchBack::Outcome::switched: {
        // The job is read again after the wait, since it may have changed while SwitchBack ran.
        const std::optional<QString> failed = m_job ? m_job->instanceID : std::nullopt;
        m_files.remove(m_files.previousProfile());
        saveJob(std::nullopt);
        if (failed) {
            discard(*failed);
        }
        setReplacing(std::nullopt);
        setScreen(SetupScreen::problem(BuildProblem::switchedBack()));
        break;
    }
    }
}

// --- Build lifecycle ---

void ServerBuilder::build()
{
    if (m_previewing || !m_screen || !m_screen->is(SetupScreen::Kind::confirm)) {
        return;
    }
    const Region region = *m_screen->region();
    // When replacing, the host's current profile is copied to the previous-profile file before the
    // job exists; finish, cancel and a switch back remove that copy again.
    if (m_replacing) {
        if (BuildHost* host = this->host()) {
            if (const auto current = host->currentProfile()) {
                m_files.write(*current, m_files.previousProfile());
            }
        }
    }
    // Saved before driving, so a restart during creation resumes this same job.
    saveJob(Lifecycle::newJob(region, m_replacing, m_clock.now()));
    setScreen(SetupScreen::building());
    FunnelStep(FunnelStep::buildStarted).reach(m_milestones);
    drive();
}

void ServerBuilder::close()
{
    // Lifecycle decides from the screen, the job and the preview flag; every outcome other than
    // nothing ends any key check first.
    const Lifecycle::Closing closing = Lifecycle::closing({ m_screen, m_job, m_previewing });
    if (closing == Lifecycle::Closing::nothing) {
        return;
    }
    m_keyTask.cancel();
    setKeyMessage(std::nullopt);
    switch (closing) {
    case Lifecycle::Closing::nothing:
        break;
    case Lifecycle::Closing::leavePreview:
        // Leaving a preview only clears published state, so setJob is used and not saveJob, since
        // a demonstration writes no file.
        m_previewing = false;
        setJob(std::nullopt);
        setReplacing(std::nullopt);
        setScreen(std::nullopt);
        break;
    case Lifecycle::Closing::cancel:
        cancel();
        break;
    case Lifecycle::Closing::keepServer:
        // In this case the page stays open, on the serverStillThere problem.
        setScreen(SetupScreen::problem(BuildProblem::serverStillThere()));
        break;
    case Lifecycle::Closing::closePage:
        // The page closes but a saved job stays, so setScreen leaves the tunnel pause in force.
        setScreen(std::nullopt);
        setReplacing(std::nullopt);
        break;
    }
}

void ServerBuilder::cancel()
{
    if (!Lifecycle::mayCancel({ m_screen, m_job, m_previewing })) {
        return;
    }
    // The build's token is cancelled before the leftover is discarded, so a run still under way
    // drops its outcome when it resumes.
    m_task.cancel();
    m_task = CancelToken();
    if (m_job) {
        // Lifecycle::leftover names the provider entry the job leaves behind, if there is one;
        // that entry goes onto the pending-deletion list.
        if (const auto leftover = Lifecycle::leftover(*m_job)) {
            discard(*leftover);
        }
    }
    saveJob(std::nullopt);
    m_files.remove(m_files.previousProfile());
    setReplacing(std::nullopt);
    setScreen(std::nullopt);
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
            // setJob and not saveJob: the file already holds this job, or had it written just
            // above when its token was new.
            setJob(job);
            setReplacing(job.replacing);
            setScreen(SetupScreen::building());
            drive();
            return;
        }
    }
    // Reached only when no job was resumed; with no page open either, nothing needs the pause any
    // more.
    if (!m_job && !m_screen) {
        // A tunnel paused for a set-up in an earlier run comes back on.
        if (BuildHost* host = this->host()) {
            host->endTunnelPause();
        }
    }
}

void ServerBuilder::perform(BuildProblem::Action action)
{
    // Actions apply only while a problem screen is shown and no preview is running.
    const BuildProblem* shown = m_screen ? m_screen->buildProblem() : nullptr;
    if (m_previewing || !shown) {
        return;
    }
    switch (Lifecycle::step(action, *shown, m_job.has_value())) {
    case Lifecycle::Step::nothing:
        break;
    case Lifecycle::Step::cancel:
        cancel();
        break;
    case Lifecycle::Step::getAPIKey:
        m_keys->forgetLastTried();
        setKeyMessage(std::nullopt);
        setScreen(SetupScreen::connect());
        break;
    case Lifecycle::Step::tryAnotherLocation:
        // anotherLocation may find nothing, and then the problem screen stays.
        if (const auto region = Lifecycle::anotherLocation(m_rankedRegions, m_lastRegion, m_locations)) {
            setScreen(SetupScreen::confirm(*region));
        }
        break;
    case Lifecycle::Step::dismiss:
        setScreen(std::nullopt);
        setReplacing(std::nullopt);
        break;
    case Lifecycle::Step::resume:
        setScreen(SetupScreen::building());
        drive();
        break;
    case Lifecycle::Step::checkKeyAgain:
        startWithSavedKey(m_lastRegion);
        break;
    case Lifecycle::Step::rebuild:
        rebuild();
        break;
    case Lifecycle::Step::switchBack:
        // The switch back takes the place of any build under a fresh m_task, with the building
        // screen shown while it runs.
        setScreen(SetupScreen::building());
        m_task.cancel();
        m_task = CancelToken();
        rollBack(m_task);
        break;
    }
}

void ServerBuilder::rebuild()
{
    // Without a job, rebuilding means a new key check that prefers the region last tried.
    if (!m_job) {
        startWithSavedKey(m_lastRegion);
        return;
    }
    const BuildJob old = *m_job;
    // The failed instance is discarded before a new job with the same region and the same
    // replacement is saved.
    if (old.instanceID) {
        discard(*old.instanceID);
    }
    // "profile.previous.json" still holds the profile kept when the replacement first began.
    saveJob(Lifecycle::newJob(old.region, old.replacing, m_clock.now()));
    setScreen(SetupScreen::building());
    drive();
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
    // Turning keep off is allowed even without a server; withKeep then returns none and nothing
    // changes.
    if (keep && !canKeep()) {
        return;
    }
    if (const auto changed = ManagedServers::withKeep(m_managed, keep)) {
        setManaged(changed);
    }
}

void ServerBuilder::releaseManaged(bool evenIfKept)
{
    if (!m_managed) {
        return;
    }
    const ManagedServer old = *m_managed;
    // The record is cleared before the deletion is queued; toDelete gives none for a kept server
    // unless evenIfKept is set, so with keeping on and evenIfKept false the server stays at the
    // provider.
    setManaged(std::nullopt);
    if (const auto instance = ManagedServers::toDelete(old, evenIfKept)) {
        discard(*instance);
    }
}

void ServerBuilder::dismissReplacedNotice()
{
    publish(this, m_replacedAt, std::optional<QDateTime>(), &ServerBuilder::replacedAtChanged);
}

void ServerBuilder::preview(
    const SetupScreen& screen, const std::optional<BuildJob>& job, const std::optional<QString>& replacing)
{
    // A preview takes its plans and latencies from BuildPreview and ranks the configured list as
    // it stands, showing its first entry as the fastest.
    m_plans = BuildPreview::plans(m_locations);
    publish(this, m_rankedRegions, m_locations, &ServerBuilder::rankedRegionsChanged);
    publish(this, m_fastestID,
        m_locations.isEmpty() ? std::optional<QString>() : std::optional<QString>(m_locations.first().id),
        &ServerBuilder::fastestIDChanged);
    publish(this, m_latencies, BuildPreview::latencies(), &ServerBuilder::latenciesChanged);
    // Published only: a demonstration writes no file.
    setJob(job);
    setReplacing(replacing);
    setScreen(screen);
    // From here on, build(), perform() and the clipboard check do nothing until close() leaves the
    // preview or begin() starts a real set-up.
    m_previewing = true;
}

std::optional<Region> ServerBuilder::location(const QString& id) const
{
    // A linear search; an id that is not among the configured locations gives none.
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
    // The task is passed straight through, so callers wait until that run of PendingDeletions has
    // ended.
    return m_deletions->retryPendingDeletes();
}

void ServerBuilder::discard(const QString& entry)
{
    // Every discard in this class goes through here onto the persistent list, which is worked
    // through in the background.
    m_deletions->discard(entry);
}
