#pragma once

#include "builder/BuildFiles.h"
#include "builder/BuilderSeams.h"
#include "platform/CancelToken.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <list>
#include <memory>

class Clock;
class KeyEntry;
template <typename T> class OnceSlot;

// Servers the application no longer wants, deleted at the provider through a list that
// survives a restart ("pending-delete.json"). An entry is an instance ID, or "tag:" followed by
// a provider tag, standing for every instance that carries the tag. An entry leaves the list only
// when the provider confirms the deletion; failed runs are retried with back-off, for as long
// as entries remain. Runs never overlap. Main thread only.
class PendingDeletions : public QObject
{
    Q_OBJECT
public:
    static inline const QString tagPrefix = QStringLiteral("tag:");
    static constexpr qint64 maxFactor = 15;

    // 2^retries held to at most 15: 1, 2, 4, 8, then 15 for ever. Holds for any count.
    static qint64 factor(qint64 retries);
    // The wait before the next run of a series: `base` times the factor.
    static std::chrono::milliseconds delay(std::chrono::milliseconds base, qint64 retries);

    // `keys` gives the API key (the keychain's, else the one kept in memory); `clock` must
    // outlive this object.
    PendingDeletions(BuildFiles files, std::shared_ptr<KeyEntry> keys, MakeVultr makeVultr, Clock& clock,
        std::chrono::milliseconds retryBase, QObject* parent = nullptr);
    ~PendingDeletions() override;

    // Adds the entry to the list and starts a run; returns at once.
    void discard(const QString& entry);
    // One more run over the list, after every run already asked for; ends when that run ends.
    QCoro::Task<> retryPendingDeletes();

    // Failed runs of the current series so far.
    [[nodiscard]] qint64 retries() const { return m_retries; }
    // A retry waits for its time.
    [[nodiscard]] bool retryScheduled() const { return m_retryScheduled; }

Q_SIGNALS:
    // A run ended (its list worked through, or nothing to do).
    void runEnded();

private:
    struct Waiter
    {
        qint64 run;
        std::shared_ptr<OnceSlot<bool>> slot;
    };

    QCoro::Task<> work();
    QCoro::Task<> deletePending();
    QCoro::Task<> deleteServers(QStringList entries, std::shared_ptr<VultrAPI> api);
    void scheduleRetry();
    QCoro::Task<> waitThenRetry(std::chrono::milliseconds delay);
    void wakeWaiters();

    BuildFiles m_files;
    std::shared_ptr<KeyEntry> m_keys;
    MakeVultr m_makeVultr;
    Clock& m_clock;
    std::chrono::milliseconds m_retryBase;

    // Runs asked for and runs ended; the worker runs while they differ.
    qint64 m_requested = 0;
    qint64 m_ended = 0;
    bool m_working = false;
    std::list<Waiter> m_waiters;

    qint64 m_retries = 0;
    bool m_retryScheduled = false;
    // Cancelled with this object: every provider call and the retry wait end with it.
    CancelToken m_lifetime;
};
