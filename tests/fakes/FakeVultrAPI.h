#pragma once

#include "provider/Region.h"
#include "provider/VultrAPI.h"
#include "provider/VultrError.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>

template <typename T> class OnceSlot;

// An in-memory provider account behind the VultrAPI interface, for the builder's tests. Every
// call is recorded in order with its main argument. Replies come from the account's fields; a
// test can make calls fail (the next ones of an operation, or every call with a given argument)
// or hold an operation's calls until it releases them.
//
// A call checks its token when it starts and then answers as the account says; a held call
// answers when released even if its token was cancelled meanwhile, as a reply already on its way
// would. Shared: the builder's factory hands out this one object for every key (recorded in
// `keys`).
//
//     auto api = std::make_shared<FakeVultrAPI>();
//     api->stockEverywhere(Region::all(BuildInfo::bundled()));
//     api->failNext(QStringLiteral("availablePlans"), VultrError::unreachable());
class FakeVultrAPI : public VultrAPI, public std::enable_shared_from_this<FakeVultrAPI>
{
public:
    struct Call
    {
        // The operation's name as in VultrAPI ("checkKey", "plans", ...).
        QString operation;
        // The region, tag, instance ID or key name; empty for calls without one.
        QString argument;

        friend bool operator==(const Call&, const Call&) = default;
    };

    struct Instance
    {
        VultrInstance record;
        QStringList tags;
        NewInstance request;
    };

    // --- the account ---
    QList<VultrPlan> planList;
    qint64 osID = 2284;
    // Plan IDs that can be created now, by location id.
    QHash<QString, QStringList> availability;
    // Public keys by their provider ID.
    QList<QPair<QString, QString>> sshKeys;
    QList<Instance> instanceList;

    // One plan of 1 GB at $5 in every one of `locations`, available everywhere.
    void stockEverywhere(const QList<Region>& locations);
    static VultrPlan plan(const QString& id, qint64 ram, double monthlyCost, const QStringList& locations);
    // The instance with `id`, or null.
    [[nodiscard]] Instance* find(const QString& id);

    // --- what was asked ---
    QList<Call> calls;
    // The keys the factory was asked for, in order.
    QStringList keys;
    [[nodiscard]] QStringList operations() const;
    [[nodiscard]] QList<Call> callsOf(const QString& operation) const;

    // --- scripting ---
    // The next `times` calls of the operation fail with `error`.
    void failNext(const QString& operation, const VultrError& error, int times = 1);
    // Every call of the operation with this argument fails with `error` until cleared.
    void failFor(const QString& operation, const QString& argument, const VultrError& error);
    void clearFailures();
    // Calls of the operation wait until release(); release() lets every waiting one answer.
    void hold(const QString& operation);
    void release(const QString& operation);
    // Releases every held operation. A waiting call keeps the fake alive until it answers, so a
    // test that ends with one held calls this, and the call ends with the program's last turns
    // of the event loop instead of staying suspended for good.
    void releaseAll();
    [[nodiscard]] int waiting(const QString& operation) const;

    QCoro::Task<> checkKey(CancelToken token) override;
    QCoro::Task<QList<VultrPlan>> plans(CancelToken token) override;
    QCoro::Task<qint64> ubuntuOSID(CancelToken token) override;
    QCoro::Task<QStringList> availablePlans(QString region, CancelToken token) override;
    QCoro::Task<QString> ensureSSHKey(QString name, QString publicKey, CancelToken token) override;
    QCoro::Task<QString> createInstance(NewInstance instance, CancelToken token) override;
    QCoro::Task<VultrInstance> instance(QString id, CancelToken token) override;
    QCoro::Task<QStringList> instances(QString tag, CancelToken token) override;
    QCoro::Task<> deleteInstance(QString id, CancelToken token) override;

private:
    // Records the call, waits while the operation is held, and throws what is scripted.
    QCoro::Task<> enter(QString operation, QString argument, CancelToken token);

    QHash<QString, std::deque<VultrError>> m_nextFailures;
    QHash<QString, VultrError> m_failuresFor;
    QHash<QString, QList<std::shared_ptr<OnceSlot<bool>>>> m_waiting;
    QStringList m_held;
    int m_nextInstance = 1;
    int m_nextKey = 1;
};
