#pragma once

#include "platform/Clock.h"
#include "platform/OnceSlot.h"

#include <QObject>

#include <list>
#include <memory>

// A clock whose time moves only when the test says so. advance() wakes every sleeper whose
// deadline falls within the step, earliest first (equal deadlines in the order they began to
// sleep), sets the time to each deadline as it wakes it, and lets the event loop run the woken
// coroutine before the next one; so a model's loop of ten minutes runs in a few milliseconds.
class ManualClock : public QObject, public Clock
{
    Q_OBJECT
public:
    explicit ManualClock(QDateTime start = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC));
    // Time stops for good: whoever still sleeps is woken as cancelled, so no sleep outlives the
    // clock waiting for a cancellation that can no longer reach it.
    ~ManualClock() override;

    [[nodiscard]] QDateTime now() const override;
    [[nodiscard]] std::chrono::nanoseconds monotonic() const override;
    QCoro::Task<> sleep(std::chrono::milliseconds duration, CancelToken token) override;

    // Moves time forward by `step`, waking sleepers on the way.
    void advance(std::chrono::milliseconds step);
    // Lets queued work (woken coroutines, signals) run without moving time.
    static void settle();

    [[nodiscard]] int sleepers() const { return static_cast<int>(m_sleepers.size()); }
    // The time until the earliest sleeper wakes; none when nobody sleeps.
    [[nodiscard]] std::optional<std::chrono::milliseconds> nextWake() const;
    // Someone sleeps until exactly `remaining` from now (among other sleepers, such as a
    // model's loops).
    [[nodiscard]] bool sleepsFor(std::chrono::milliseconds remaining) const;

Q_SIGNALS:
    // A coroutine started to sleep; tests wait for it before advancing.
    void sleeperAdded();

private:
    struct Sleeper
    {
        std::chrono::milliseconds deadline;
        std::shared_ptr<OnceSlot<bool>> slot;
    };

    QDateTime m_start;
    std::chrono::milliseconds m_elapsed { 0 };
    std::list<Sleeper> m_sleepers;
};
