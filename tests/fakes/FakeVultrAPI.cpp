/*
 * Implements the in-memory account behind VultrAPI. Each operation first awaits enter(), which
 * records the call, parks it while its operation is held, and throws any scripted failure; the
 * operation then answers from planList, availability, sshKeys and instanceList. A held call waits
 * on a OnceSlot in m_waiting until release() or releaseAll() offers it a value. Every coroutine
 * first takes shared_from_this(), so the fake must be owned by a shared_ptr, and it stays alive
 * while any call is suspended.
 */
#include "fakes/FakeVultrAPI.h"

#include "platform/OnceSlot.h"
#include "provider/Vultr.h"

#include <utility>

namespace {

QString failureKey(const QString& operation, const QString& argument)
{
    // A newline joins operation and argument into one hash key, e.g. ("instance", "inst-1")
    // becomes "instance\ninst-1".
    return operation + QLatin1Char('\n') + argument;
}

} // namespace

// Replaces planList with a single plan but only adds to availability. With regions ewr and lax,
// the plan lists both, each maps to ["vc2-1c-1gb"], and other regions keep their entries.
void FakeVultrAPI::stockEverywhere(const QList<Region>& locations)
{
    QStringList ids;
    for (const Region& region : locations) {
        ids.append(region.id);
    }
    planList = { plan(QStringLiteral("vc2-1c-1gb"), 1024, 5.0, ids) };
    for (const QString& id : std::as_const(ids)) {
        availability.insert(id, { QStringLiteral("vc2-1c-1gb") });
    }
}

VultrPlan FakeVultrAPI::plan(const QString& id, qint64 ram, double monthlyCost, const QStringList& locations)
{
    return VultrPlan { id, ram, monthlyCost, locations };
}

FakeVultrAPI::Instance* FakeVultrAPI::find(const QString& id)
{
    for (Instance& instance : instanceList) {
        if (instance.record.id == id) {
            return &instance;
        }
    }
    return nullptr;
}

QStringList FakeVultrAPI::operations() const
{
    QStringList names;
    for (const Call& call : calls) {
        names.append(call.operation);
    }
    return names;
}

QList<FakeVultrAPI::Call> FakeVultrAPI::callsOf(const QString& operation) const
{
    QList<Call> found;
    for (const Call& call : calls) {
        if (call.operation == operation) {
            found.append(call);
        }
    }
    return found;
}

void FakeVultrAPI::failNext(const QString& operation, const VultrError& error, int times)
{
    // Pushes one copy per failing call, so times of zero or less adds nothing; failures from
    // several failNext calls are used in the order pushed.
    for (int i = 0; i < times; ++i) {
        m_nextFailures[operation].push_back(error);
    }
}

void FakeVultrAPI::failFor(const QString& operation, const QString& argument, const VultrError& error)
{
    m_failuresFor.insert(failureKey(operation, argument), error);
}

void FakeVultrAPI::clearFailures()
{
    m_nextFailures.clear();
    m_failuresFor.clear();
}

void FakeVultrAPI::hold(const QString& operation)
{
    if (!m_held.contains(operation)) {
        m_held.append(operation);
    }
}

void FakeVultrAPI::release(const QString& operation)
{
    m_held.removeAll(operation);
    // The operation leaves m_held first, so later calls pass straight through; its waiting slots
    // are taken out before any is offered.
    const auto waiting = m_waiting.take(operation);
    for (const auto& slot : waiting) {
        slot->offer(true);
    }
}

void FakeVultrAPI::releaseAll()
{
    m_held.clear();
    // The whole hash is swapped out, so calls resumed here that touch m_waiting do not change what
    // is being iterated.
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto& slots : waiting) {
        for (const auto& slot : slots) {
            slot->offer(true);
        }
    }
}

int FakeVultrAPI::waiting(const QString& operation) const
{
    // An operation never held, or already released, has no entry and gives 0.
    return int(m_waiting.value(operation).size());
}

QCoro::Task<> FakeVultrAPI::enter(QString operation, QString argument, CancelToken token)
{
    // Recorded before the token check, so a call cancelled at its start still shows in calls.
    calls.append(Call { operation, argument });
    token.throwIfCancelled();
    if (m_held.contains(operation)) {
        // The token is not checked again after waking, so a released call goes on to answer.
        auto slot = OnceSlot<bool>::make();
        m_waiting[operation].append(slot);
        const auto self = shared_from_this();
        co_await slot->wait();
    }
    // A queued failNext error beats any failFor match and is used up, one per call: failNext(op,
    // e, 2) fails the next two calls, and the third reaches failFor.
    auto& queue = m_nextFailures[operation];
    if (!queue.empty()) {
        const VultrError error = queue.front();
        queue.pop_front();
        throw error;
    }
    // failFor errors are never used up; each matching call throws until clearFailures().
    const auto scripted = m_failuresFor.constFind(failureKey(operation, argument));
    if (scripted != m_failuresFor.cend()) {
        throw *scripted;
    }
}

QCoro::Task<> FakeVultrAPI::checkKey(CancelToken token)
{
    const auto self = shared_from_this();
    auto entering = enter(QStringLiteral("checkKey"), QString(), token);
    co_await entering;
}

QCoro::Task<QList<VultrPlan>> FakeVultrAPI::plans(CancelToken token)
{
    const auto self = shared_from_this();
    auto entering = enter(QStringLiteral("plans"), QString(), token);
    co_await entering;
    // Copies: QCoro moves from whatever lvalue is given to co_return.
    const QList<VultrPlan> listed = planList;
    co_return listed;
}

QCoro::Task<qint64> FakeVultrAPI::ubuntuOSID(CancelToken token)
{
    const auto self = shared_from_this();
    auto entering = enter(QStringLiteral("ubuntuOSID"), QString(), token);
    co_await entering;
    co_return osID;
}

QCoro::Task<QStringList> FakeVultrAPI::availablePlans(QString region, CancelToken token)
{
    const auto self = shared_from_this();
    auto entering = enter(QStringLiteral("availablePlans"), region, token);
    co_await entering;
    // A region without an entry answers an empty list.
    co_return availability.value(region);
}

QCoro::Task<QString> FakeVultrAPI::ensureSSHKey(QString name, QString publicKey, CancelToken token)
{
    const auto self = shared_from_this();
    auto entering = enter(QStringLiteral("ensureSSHKey"), name, token);
    co_await entering;
    // Keys match on Vultr::keyBody of both sides, so sending a stored key again returns its ID and
    // adds nothing; the name only goes into calls.
    for (const auto& [id, stored] : std::as_const(sshKeys)) {
        if (Vultr::keyBody(stored) == Vultr::keyBody(publicKey)) {
            co_return id;
        }
    }
    // IDs count up from key-1 and are never reused.
    const QString id = QStringLiteral("key-%1").arg(m_nextKey++);
    sshKeys.append({ id, publicKey });
    co_return id;
}

QCoro::Task<QString> FakeVultrAPI::createInstance(NewInstance instance, CancelToken token)
{
    const auto self = shared_from_this();
    auto entering = enter(QStringLiteral("createInstance"), instance.region, token);
    co_await entering;
    const QString id = QStringLiteral("inst-%1").arg(m_nextInstance++);
    Instance made;
    made.record = VultrInstance { id, QStringLiteral("pending"), QStringLiteral("none"), QStringLiteral("0.0.0.0"),
        std::nullopt };
    // Only a non-empty tag is stored, so instances("") never lists it.
    if (!instance.tag.isEmpty()) {
        made.tags.append(instance.tag);
    }
    made.request = std::move(instance);
    instanceList.append(std::move(made));
    co_return id;
}

QCoro::Task<VultrInstance> FakeVultrAPI::instance(QString id, CancelToken token)
{
    const auto self = shared_from_this();
    auto entering = enter(QStringLiteral("instance"), id, token);
    co_await entering;
    if (const Instance* found = find(id)) {
        const VultrInstance record = found->record;
        co_return record;
    }
    // An unknown ID throws notFound after the call has been recorded.
    throw VultrError::notFound();
}

QCoro::Task<QStringList> FakeVultrAPI::instances(QString tag, CancelToken token)
{
    const auto self = shared_from_this();
    auto entering = enter(QStringLiteral("instances"), tag, token);
    co_await entering;
    QStringList ids;
    for (const Instance& instance : std::as_const(instanceList)) {
        if (instance.tags.contains(tag)) {
            ids.append(instance.record.id);
        }
    }
    co_return ids;
}

QCoro::Task<> FakeVultrAPI::deleteInstance(QString id, CancelToken token)
{
    const auto self = shared_from_this();
    auto entering = enter(QStringLiteral("deleteInstance"), id, token);
    co_await entering;
    // Already gone counts as deleted.
    instanceList.removeIf([&id](const Instance& instance) { return instance.record.id == id; });
}
