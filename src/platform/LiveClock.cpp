/*
 * Supplies wall time in UTC, a monotonic time that includes suspended time, and a cancellable
 * sleep. sleep arms a CLOCK_BOOTTIME timer descriptor and waits for it to become readable through
 * a QSocketNotifier, so a sleep across a suspend still ends on time. Without a descriptor it falls
 * back to a QTimer. Either path settles through a one-shot slot that a cancel also feeds, and a
 * cancel throws Cancelled.
 */
#include "platform/LiveClock.h"

#include "platform/Cancelled.h"
#include "platform/OnceSlot.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace {

// Owns the timer descriptor for exactly as long as its notifier exists.
class TimerFd
{
public:
    TimerFd()
        : m_fd(::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC))
    {
    }
    ~TimerFd()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    TimerFd(const TimerFd&) = delete;
    TimerFd& operator=(const TimerFd&) = delete;

    [[nodiscard]] int fd() const { return m_fd; }

    bool arm(std::chrono::milliseconds duration) const
    {
        itimerspec when {};
        // 1500 ms arms 1 s and 500000000 ns; the interval stays zero, so the timer fires once,
        // relative to now.
        when.it_value.tv_sec = static_cast<time_t>(duration.count() / 1000);
        when.it_value.tv_nsec = static_cast<long>((duration.count() % 1000) * 1000000);
        return m_fd >= 0 && ::timerfd_settime(m_fd, 0, &when, nullptr) == 0;
    }

private:
    int m_fd;
};

} // namespace

QDateTime LiveClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

std::chrono::nanoseconds LiveClock::monotonic() const
{
    timespec ts {};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

QCoro::Task<> LiveClock::sleep(std::chrono::milliseconds duration, CancelToken token)
{
    token.throwIfCancelled();
    // Returns before arming because a zero it_value would disarm the timer and the wait would
    // never end.
    if (duration.count() <= 0) {
        co_return;
    }

    TimerFd timer;
    if (!timer.arm(duration)) {
        // Without a timer descriptor (descriptor limit reached) fall back to the event loop's
        // own timer; it does not count suspended time, but the sleep still ends.
        auto slot = OnceSlot<bool>::make();
        QObject context;
        QTimer::singleShot(duration, &context, [slot] { slot->offer(true); });
        token.onCancel(&context, [slot] { slot->offer(false); });
        if (!co_await slot->wait()) {
            throw Cancelled();
        }
        co_return;
    }

    auto slot = OnceSlot<bool>::make();
    QSocketNotifier notifier(static_cast<qintptr>(timer.fd()), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &notifier, [slot, &notifier] {
        // The descriptor is never read, so it stays readable; disabling stops repeated
        // activations.
        notifier.setEnabled(false);
        slot->offer(true);
    });
    // Bound to the notifier, so the cancel callback is dropped when the sleep returns.
    token.onCancel(&notifier, [slot] { slot->offer(false); });
    const bool elapsed = co_await slot->wait();
    if (!elapsed) {
        throw Cancelled();
    }
}
