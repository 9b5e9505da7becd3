#pragma once

#include "platform/CancelToken.h"
#include "tunnel/SilentServerWatch.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <optional>

class Clock;
class TunnelModel;

// The tunnel model's heartbeat. About once a second, while the user wants the tunnel on, it reads
// what the helper reports, turns a detected WARP or other VPN into a blocked phase, probes the
// tunnel (every 2 s until it is connected, every 15 s once it is) and keeps the model's phase in
// step: connected with latency and protocol, failed with the helper's message, reconnecting while
// it recovers (a protocol re-test after each failed probe, a restart of the tunnel after three in
// a row), and turned off when the server has been silent for a minute while the internet works.
//
// Its bookkeeping is its own: failed probes in a row, when the last probe started and the
// silent-server clock, all on the monotonic clock (a step of the wall clock neither stops nor
// hurries the probes). The model tells it of every switch; a result that arrives after a switch,
// a mode change or an install (a new generation) is dropped. Owned by the model; main thread.
class HealthTick : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds pause { 1 };
    static constexpr std::chrono::seconds probeEvery { 2 };
    static constexpr std::chrono::seconds probeEveryConnected { 15 };
    // Failed probes in a row after which the helper is asked to restart the tunnel.
    static constexpr int restartAfter = 3;
    // After a wake, the network needs a moment before a probe tells anything.
    static constexpr std::chrono::seconds afterWake { 3 };

    // `model` owns the tick; `clock` must outlive it.
    HealthTick(TunnelModel& model, Clock& clock);
    ~HealthTick() override;

    // Starts the run loop: a tick as soon as the event loop is free, then one a second after each
    // tick has ended, until the tick goes. Once.
    void start();

    // A switch: failed probes, the silent-server clock and the probe interval start over.
    void startOver();
    // The next tick probes at once.
    void probeSoon();
    // Failed probes so far no longer count.
    void forgetFailures();
    // The machine woke: the next tick after a short pause probes at once.
    void woke();

    // --- What it counted (read-only) ---
    [[nodiscard]] int failures() const { return m_failures; }
    // The monotonic reading when the last probe started; none = the next tick probes at once.
    [[nodiscard]] const std::optional<std::chrono::nanoseconds>& lastCheck() const { return m_lastCheck; }
    [[nodiscard]] const SilentServerWatch& silentWatch() const { return m_silentWatch; }

Q_SIGNALS:
    // A tick has ended (for observers such as tests and benchmarks).
    void ticked();

private:
    QCoro::Task<> run();
    QCoro::Task<> tick();
    QCoro::Task<> afterWakePause();
    // The silent-server watch measures only intervals; it is fed monotonic readings.
    [[nodiscard]] QDateTime watchTime() const;
    void resetWatch() { m_silentWatch = SilentServerWatch(); }
    // Tells the Wi-Fi sign-in of a failed probe of generation `generation`, in a task of its own.
    static QCoro::Task<> tellWiFiLogin(QPointer<TunnelModel> model, qint64 generation);

    TunnelModel& m_model;
    Clock& m_clock;
    QPointer<TunnelModel> m_self;
    bool m_started = false;
    int m_failures = 0;
    std::optional<std::chrono::nanoseconds> m_lastCheck;
    SilentServerWatch m_silentWatch;
    // Cancelled when the tick goes: ends the run loop and its waits.
    CancelToken m_life;
};
