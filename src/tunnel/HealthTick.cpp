/*
 * Drives the tunnel model's periodic health check. start() queues run() once, and run() loops:
 * tick(), emit ticked(), then sleep for `pause`, until the model is destroyed or m_life is
 * cancelled. tick() sets the phase from WARP, another VPN and the helper's status, and probes at
 * most once per interval. A success marks the tunnel connected; failures feed the silent-server
 * watch and the Wi-Fi sign-in, and trigger protocol re-tests until restartAfter failures force a
 * restart. probeSoon() clears the last check time so the next tick probes. The model's generation,
 * taken before each await and compared after it, drops stale results.
 */
#include "tunnel/HealthTick.h"

#include "builder/ServerBuilder.h"
#include "platform/Cancelled.h"
#include "platform/Clock.h"
#include "provider/FunnelStep.h"
#include "tunnel/HealthCheck.h"
#include "tunnel/SilentServerNotice.h"
#include "tunnel/TunnelModel.h"
#include "tunnel/WiFiLogin.h"

// m_self tracks the model, so coroutines can tell after an await whether the model has been
// destroyed.
HealthTick::HealthTick(TunnelModel& model, Clock& clock)
    : m_model(model)
    , m_clock(clock)
    , m_self(&model)
{
}

HealthTick::~HealthTick()
{
    // Cancelling m_life makes any sleep or request awaited with it throw Cancelled, which ends the
    // running coroutines.
    m_life.cancel();
}

void HealthTick::start()
{
    // A repeated start() does not begin a second loop.
    if (m_started) {
        return;
    }
    m_started = true;
    // The first tick waits until the event loop is free, so the model's construction is over.
    QMetaObject::invokeMethod(
        this, [this] { run(); }, Qt::QueuedConnection);
}

void HealthTick::startOver()
{
    m_failures = 0;
    resetWatch();
    probeSoon();
}

void HealthTick::probeSoon()
{
    // With no last check time, tick's interval test passes, so the next tick probes whatever the
    // interval.
    m_lastCheck.reset();
}

void HealthTick::forgetFailures()
{
    m_failures = 0;
}

void HealthTick::woke()
{
    // The pause is not awaited here; it runs on its own and leaves woke() at once.
    afterWakePause();
}

QDateTime HealthTick::watchTime() const
{
    // Monotonic time dressed as a UTC date, so the silent-server watch measures elapsed time that
    // wall-clock changes cannot shift; 90 s reads as 00:01:30 on the first day of the epoch.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.monotonic());
    return QDateTime::fromMSecsSinceEpoch(ms.count(), Qt::UTC);
}

QCoro::Task<> HealthTick::afterWakePause()
{
    const QPointer<TunnelModel> model = m_self;
    try {
        co_await m_clock.sleep(afterWake, m_life);
    } catch (const Cancelled&) {
        // The tick is gone; so is what the pause was for.
        co_return;
    }
    // The model may have gone during the pause.
    if (model) {
        probeSoon();
    }
}

QCoro::Task<> HealthTick::run()
{
    // The tick lives exactly as long as the model: whenever the model is there, so is `this`.
    const QPointer<TunnelModel> model = m_self;
    while (model && !m_life.isCancelled()) {
        auto pass = tick();
        co_await pass;
        if (!model) {
            co_return;
        }
        Q_EMIT ticked();
        try {
            co_await m_clock.sleep(pause, m_life);
        } catch (const Cancelled&) {
            // The check above ends the loop.
        }
    }
}

QCoro::Task<> HealthTick::tick()
{
    const QPointer<TunnelModel> model = m_self;
    TunnelModel& m = m_model;
    // A copy of the token that the awaits below keep, even if members change meanwhile.
    const CancelToken life = m_life;

    // In demo mode, without the helper, or with the switch off, nothing is checked.
    if (m.m_demo || !m.helperInstalled() || !m.m_isOn) {
        co_return;
    }

    // WARP and other VPNs keep the tunnel from working; while one is there the helper is not
    // asked anything.
    if (m.m_warpRunning) {
        m.setPhase(Phase::blockedByWarp());
        m_failures = 0;
        resetWatch();
        m.setConnectedSince(std::nullopt);
        co_return;
    }
    // The block has just ended: restart the tunnel and probe on the next tick.
    if (m.m_phase.is(Phase::Kind::BlockedByWarp)) {
        m.setPhase(Phase::starting());
        m.requestRestart();
        probeSoon();
        co_return;
    }
    if (m.m_otherVPN) {
        m.setPhase(Phase::blockedByVPN(m.m_otherVPN->displayName()));
        m_failures = 0;
        resetWatch();
        m.setConnectedSince(std::nullopt);
        m.m_wifiLogin->tunnelWorks();
        co_return;
    }
    if (m.m_phase.is(Phase::Kind::BlockedByVPN)) {
        m.setPhase(Phase::starting());
        m.requestRestart();
        probeSoon();
        co_return;
    }

    const HelperStatus status = m.helperStatus();
    if (status.isError()) {
        m.setPhase(Phase::failed(status.errorMessage()));
        m.setConnectedSince(std::nullopt);
        resetWatch();
        co_return;
    }
    // A Reconnecting phase is kept, so a restart in progress is not shown as a fresh start.
    if (!status.runningIn(m.m_mode)) {
        if (!m.m_phase.is(Phase::Kind::Reconnecting)) {
            m.setPhase(Phase::starting());
        }
        co_return;
    }

    const HealthCheck* health = m.m_watchers.health.get();
    if (!health) {
        // Without the control API client nothing can be probed.
        co_return;
    }
    const bool connected = m.m_phase.is(Phase::Kind::Connected);
    // The probe runs every probeEveryConnected while connected, otherwise every probeEvery.
    const std::chrono::nanoseconds interval = connected ? probeEveryConnected : probeEvery;
    const auto now = m_clock.monotonic();
    if (m_lastCheck && now - *m_lastCheck < interval) {
        co_return;
    }

    m_lastCheck = now;
    // If the generation differs after an await, the result belongs to another run and is dropped.
    const qint64 generation = m.m_generation;
    std::optional<int> latency;
    try {
        auto probe = health->probe(life);
        latency = co_await probe;
    } catch (const Cancelled&) {
        co_return;
    }
    if (!model || m.m_demo || m.m_generation != generation) {
        co_return;
    }

    if (latency) {
        std::optional<QString> via;
        try {
            auto active = health->activeOutbound(life);
            via = co_await active;
        } catch (const Cancelled&) {
            co_return;
        }
        if (!model || m.m_generation != generation) {
            co_return;
        }
        m_failures = 0;
        m_silentWatch.observe(true, std::nullopt, watchTime());
        // Set only on the first success, so it keeps the start of the connected run.
        if (!m.m_connectedSince) {
            m.setConnectedSince(m_clock.now());
        }
        m.setPhase(Phase::connected(*latency, via));
        FunnelStep(FunnelStep::firstConnected).reach(m.m_milestones);
        m.m_wifiLogin->tunnelWorks();
        co_return;
    }

    ++m_failures;
    // The call is not awaited; the Wi-Fi sign-in check runs alongside the rest of this tick.
    tellWiFiLogin(model, generation);

    const bool building = m.m_builder && m.m_builder->job().has_value();
    const bool wifiLoginShowing = m.m_wifiLogin->state() != WiFiLoginState::None;
    // While a build runs or the Wi-Fi sign-in shows, the failure does not count toward the
    // silent-server watch, which starts over.
    if (!SilentServerNotice::counts(building, wifiLoginShowing)) {
        resetWatch();
    } else {
        bool internetWorks = false;
        // Without an outside check, the internet counts as not working.
        if (const auto& outside = m.m_watchers.outsideCheck) {
            try {
                auto check = outside(life);
                internetWorks = co_await check;
            } catch (const Cancelled&) {
                co_return;
            }
            if (!model) {
                co_return;
            }
        }
        if (m.m_generation != generation || !m.m_isOn) {
            co_return;
        }
        // A true result means the server has stayed silent long enough to turn the tunnel off,
        // which ends this tick.
        if (m_silentWatch.observe(false, internetWorks, watchTime())) {
            m.turnOffForSilentServer();
            co_return;
        }
    }

    // Below restartAfter, the proxy re-tests its protocols and the next tick probes again; the
    // restartAfter-th consecutive failure falls through to a restart and zeroes the count.
    if (m_failures < restartAfter) {
        if (m.m_phase.is(Phase::Kind::Connected)) {
            m.setPhase(Phase::reconnecting());
        }
        try {
            auto retest = health->retestProtocols(life);
            co_await retest;
        } catch (const Cancelled&) {
            co_return;
        }
        if (!model) {
            co_return;
        }
        probeSoon();
        co_return;
    }

    m.setPhase(Phase::reconnecting());
    m_failures = 0;
    m.setConnectedSince(std::nullopt);
    // The silent-server clock runs on across the restart.
    m.requestRestart();
}

QCoro::Task<> HealthTick::tellWiFiLogin(QPointer<TunnelModel> model, qint64 generation)
{
    if (!model) {
        co_return;
    }
    // The Wi-Fi sign-in calls this to check that the failure still holds: the model exists and is
    // on, its generation is unchanged, and it is not connected.
    auto failing = model->m_wifiLogin->tunnelFailing([model, generation] {
        return model && model->m_isOn && model->m_generation == generation
            && !model->m_phase.is(Phase::Kind::Connected);
    });
    co_await failing;
}
