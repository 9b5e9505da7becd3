/*
 * Implements a test clock whose elapsed time is a counter that only advance() moves; now() and
 * monotonic() are both read from it. sleep() puts a one-shot slot into a list kept sorted by
 * deadline. advance() pops due entries from the front, sets the time to each one's deadline, fills
 * its slot with true and runs the event loop, so the woken coroutine goes on before the next wake.
 * Cancellation and the destructor fill slots with false instead, which sleep() turns into
 * Cancelled.
 */
#include "fakes/ManualClock.h"

#include "platform/Cancelled.h"

#include <QCoreApplication>

ManualClock::ManualClock(QDateTime start)
    : m_start(std::move(start))
{
}

ManualClock::~ManualClock()
{
    // The list is moved out first, so whatever the woken coroutines or their cancel handlers do to
    // m_sleepers cannot disturb this loop; clear() makes the moved-from member definitely empty.
    const std::list<Sleeper> sleepers = std::move(m_sleepers);
    m_sleepers.clear();
    for (const Sleeper& sleeper : sleepers) {
        sleeper.slot->offer(false);
    }
}

QDateTime ManualClock::now() const
{
    // Wall time is the start plus elapsed milliseconds, so it moves only with advance().
    return m_start.addMSecs(m_elapsed.count());
}

std::chrono::nanoseconds ManualClock::monotonic() const
{
    return m_elapsed;
}

QCoro::Task<> ManualClock::sleep(std::chrono::milliseconds duration, CancelToken token)
{
    // A token that is already cancelled throws before anything is registered.
    token.throwIfCancelled();
    // A zero or negative sleep ends at once, without an entry and without sleeperAdded, so it
    // never holds up a test that waits for sleepers.
    if (duration.count() <= 0) {
        co_return;
    }
    auto slot = OnceSlot<bool>::make();
    const auto deadline = m_elapsed + duration;
    // Keep the list ordered by deadline; a later sleeper with an equal deadline goes after.
    auto at = m_sleepers.begin();
    // Using <= walks past equal deadlines: with sleepers due at 100 and 200, a new one due at 200
    // goes after the existing 200 and wakes after it.
    while (at != m_sleepers.end() && at->deadline <= deadline) {
        ++at;
    }
    m_sleepers.insert(at, Sleeper { deadline, slot });
    // The slot is matched by pointer identity, so cancelling removes exactly this sleeper even
    // when others share its deadline.
    auto connection = token.onCancel(this, [this, slot] {
        m_sleepers.remove_if([&slot](const Sleeper& s) { return s.slot == slot; });
        slot->offer(false);
    });
    Q_EMIT sleeperAdded();
    const bool woke = co_await slot->wait();
    // Once awake, a later cancellation must not reach a slot that has already been answered.
    QObject::disconnect(connection);
    if (!woke) {
        throw Cancelled();
    }
}

void ManualClock::advance(std::chrono::milliseconds step)
{
    // The target is fixed before any coroutine runs, so sleepers added while stepping are measured
    // against the same end point.
    const auto target = m_elapsed + step;
    settle();
    while (!m_sleepers.empty() && m_sleepers.front().deadline <= target) {
        // A copy is taken because pop_front destroys the entry.
        Sleeper next = m_sleepers.front();
        m_sleepers.pop_front();
        // max keeps time from going backwards should an entry carry a deadline below the current
        // time.
        m_elapsed = std::max(m_elapsed, next.deadline);
        next.slot->offer(true);
        // Letting the woken coroutine run here means that if it sleeps again within the step, its
        // new entry is woken in this same call: at 0, advance(300) wakes a sleeper at 100, which
        // sleeps 100 more and is woken at 200.
        settle();
    }
    // Time ends exactly at the target even when no sleeper or the last one falls short of it.
    m_elapsed = target;
    settle();
}

void ManualClock::settle()
{
    // A woken coroutine may post further work (a signal, another resume); a few rounds let such
    // chains finish before time moves on.
    for (int round = 0; round < 8; ++round) {
        // Posted events are delivered first, then all other pending events; eight rounds bound the
        // work without depending on how long each chain is.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

std::optional<std::chrono::milliseconds> ManualClock::nextWake() const
{
    if (m_sleepers.empty()) {
        return std::nullopt;
    }
    // The front is the earliest deadline because sleep() keeps the list sorted.
    return m_sleepers.front().deadline - m_elapsed;
}

bool ManualClock::sleepsFor(std::chrono::milliseconds remaining) const
{
    for (const Sleeper& sleeper : m_sleepers) {
        // The comparison is exact, so a sleeper due 1 ms later or earlier does not count.
        if (sleeper.deadline - m_elapsed == remaining) {
            return true;
        }
    }
    return false;
}
