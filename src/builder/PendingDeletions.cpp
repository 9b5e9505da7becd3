#include "builder/PendingDeletions.h"

#include "builder/KeyEntry.h"
#include "platform/Cancelled.h"
#include "platform/Clock.h"
#include "platform/OnceSlot.h"

#include <QPointer>

qint64 PendingDeletions::factor(qint64 retries)
{
    // 2^4 is already past the cap, so no shift ever reaches the word size.
    if (retries <= 0) {
        return 1;
    }
    if (retries >= 4) {
        return maxFactor;
    }
    return qint64(1) << retries;
}

std::chrono::milliseconds PendingDeletions::delay(std::chrono::milliseconds base, qint64 retries)
{
    return base * factor(retries);
}

PendingDeletions::PendingDeletions(BuildFiles files, std::shared_ptr<KeyEntry> keys, MakeVultr makeVultr, Clock& clock,
    std::chrono::milliseconds retryBase, QObject* parent)
    : QObject(parent)
    , m_files(std::move(files))
    , m_keys(std::move(keys))
    , m_makeVultr(std::move(makeVultr))
    , m_clock(clock)
    , m_retryBase(retryBase)
{
}

PendingDeletions::~PendingDeletions()
{
    // The list stays in its file for the next launch. Whoever waits for a run is let go; its
    // coroutine finds this object gone and touches nothing.
    m_lifetime.cancel();
    for (const Waiter& waiter : m_waiters) {
        waiter.slot->offer(false);
    }
}

void PendingDeletions::discard(const QString& entry)
{
    m_files.addPendingDelete(entry);
    auto run = retryPendingDeletes();
    Q_UNUSED(run);
}

QCoro::Task<> PendingDeletions::retryPendingDeletes()
{
    const qint64 run = ++m_requested;
    auto slot = OnceSlot<bool>::make();
    m_waiters.push_back(Waiter { run, slot });
    if (!m_working) {
        work();
    }
    co_await slot->wait();
}

QCoro::Task<> PendingDeletions::work()
{
    // One worker at a time, so two runs never read and write the list at once; each run asked
    // for is one more pass, in the order asked.
    m_working = true;
    QPointer<PendingDeletions> self(this);
    while (m_ended < m_requested) {
        try {
            co_await deletePending();
        } catch (...) {
            // Only giving up with this object ends a run early.
        }
        if (!self) {
            co_return;
        }
        ++m_ended;
        wakeWaiters();
        Q_EMIT runEnded();
    }
    m_working = false;
}

void PendingDeletions::wakeWaiters()
{
    for (auto at = m_waiters.begin(); at != m_waiters.end();) {
        if (at->run <= m_ended) {
            at->slot->offer(true);
            at = m_waiters.erase(at);
        } else {
            ++at;
        }
    }
}

QCoro::Task<> PendingDeletions::deletePending()
{
    QPointer<PendingDeletions> self(this);
    const CancelToken lifetime = m_lifetime;
    if (m_files.pendingDeletes().isEmpty()) {
        m_retries = 0;
        co_return;
    }
    const auto keys = m_keys;
    const std::optional<QString> key = co_await keys->savedKey();
    if (!self || lifetime.isCancelled()) {
        co_return;
    }
    if (!key) {
        // Without a key nothing is tried and no retry is scheduled: the list waits for the next
        // trigger after a key is given.
        m_retries = 0;
        co_return;
    }
    // The list is read again: entries added while the key was looked up go into this run.
    auto deleting = deleteServers(m_files.pendingDeletes(), m_makeVultr(*key));
    co_await deleting;
    if (!self || lifetime.isCancelled()) {
        co_return;
    }
    if (m_files.pendingDeletes().isEmpty()) {
        m_retries = 0;
    } else {
        scheduleRetry();
    }
}

QCoro::Task<> PendingDeletions::deleteServers(QStringList entries, std::shared_ptr<VultrAPI> api)
{
    const CancelToken lifetime = m_lifetime;
    const BuildFiles files = m_files;
    // Each entry once, in list order; a failure never stops the loop. Provider errors are not
    // shown: the entry stays and the series goes on.
    for (const QString& entry : std::as_const(entries)) {
        lifetime.throwIfCancelled();
        if (entry.startsWith(tagPrefix)) {
            QStringList ids;
            try {
                auto listing = api->instances(entry.mid(tagPrefix.size()), lifetime);
                ids = co_await listing;
            } catch (const Cancelled&) {
                throw;
            } catch (...) {
                continue;
            }
            bool allDeleted = true;
            for (const QString& id : std::as_const(ids)) {
                try {
                    co_await api->deleteInstance(id, lifetime);
                } catch (const Cancelled&) {
                    throw;
                } catch (...) {
                    allDeleted = false;
                }
            }
            if (allDeleted) {
                files.removePendingDelete(entry);
            }
        } else {
            try {
                co_await api->deleteInstance(entry, lifetime);
                files.removePendingDelete(entry);
            } catch (const Cancelled&) {
                throw;
            } catch (...) {
            }
        }
    }
}

void PendingDeletions::scheduleRetry()
{
    // Runs of other triggers while a retry waits neither schedule a second wait nor raise the
    // count.
    if (m_retryScheduled) {
        return;
    }
    const auto wait = delay(m_retryBase, m_retries);
    ++m_retries;
    m_retryScheduled = true;
    waitThenRetry(wait);
}

QCoro::Task<> PendingDeletions::waitThenRetry(std::chrono::milliseconds wait)
{
    QPointer<PendingDeletions> self(this);
    const CancelToken lifetime = m_lifetime;
    Clock& clock = m_clock;
    try {
        co_await clock.sleep(wait, lifetime);
    } catch (...) {
        co_return;
    }
    if (!self || lifetime.isCancelled()) {
        co_return;
    }
    m_retryScheduled = false;
    co_await retryPendingDeletes();
}
