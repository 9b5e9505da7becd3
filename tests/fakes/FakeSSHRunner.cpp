/*
 * Answers run() from per-command queues, then per-command defaults, then the public fallback. Each
 * call is recorded before anything else, so cancelled runs still appear in runs.
 */
#include "fakes/FakeSSHRunner.h"

#include "provider/SSHKeyError.h"

void FakeSSHRunner::enqueue(const QString& command, const SSHResult& result)
{
    m_queued[command].push_back(result);
}

void FakeSSHRunner::setDefault(const QString& command, const SSHResult& result)
{
    m_defaults.insert(command, result);
}

QCoro::Task<QString> FakeSSHRunner::publicKey()
{
    // The throw happens inside the coroutine, so the caller sees the SSHKeyError when it awaits
    // the task.
    if (!key) {
        throw SSHKeyError();
    }
    // A copy: QCoro moves from whatever lvalue is given to co_return.
    const QString copy = *key;
    co_return copy;
}

void FakeSSHRunner::forget(const QString& address)
{
    forgotten.append(address);
}

QCoro::Task<SSHResult> FakeSSHRunner::run(QString command, QString address, CancelToken token)
{
    runs.append(Run { command, address });
    // A cancelled run consumes no queued result.
    if (token.isCancelled()) {
        co_return SSHResult::unreachable();
    }
    // operator[] adds an empty queue for a command not seen before; such a command then falls
    // through to the defaults.
    auto& queue = m_queued[command];
    if (!queue.empty()) {
        const SSHResult result = queue.front();
        queue.pop_front();
        co_return result;
    }
    co_return m_defaults.value(command, fallback);
}
