/*
 * Acts as an SSH runner for tests: each run() records the command, the address and the clock time
 * at the start, waits callTime on the manual clock, then returns what the answer function
 * computes. Cancellation during the wait, a cancelled token or an unset answer all give the
 * unreachable result. publicKey() returns the configured key or throws SSHKeyError.
 */
#include "fakes/ScriptedSSH.h"

#include "platform/Cancelled.h"
#include "provider/SSHKeyError.h"

ScriptedSSH::ScriptedSSH(ManualClock& clock)
    : m_clock(clock)
{
}

QList<ScriptedSSH::Call> ScriptedSSH::callsOf(const QString& command) const
{
    QList<Call> found;
    // The calls come back in the order they were made.
    for (const Call& call : calls) {
        if (call.command == command) {
            found.append(call);
        }
    }
    return found;
}

QCoro::Task<QString> ScriptedSSH::publicKey()
{
    if (!key) {
        throw SSHKeyError();
    }
    // A copy: co_return of a member would move it away.
    const QString copy = *key;
    co_return copy;
}

void ScriptedSSH::forget(const QString& address)
{
    forgotten.append(address);
}

QCoro::Task<SSHResult> ScriptedSSH::run(QString command, QString address, CancelToken token)
{
    // The call is recorded before waiting, so the test sees it while it is still pending.
    calls.append(Call { command, address, m_clock.now() });
    if (callTime.count() > 0) {
        try {
            // Sleeping on the manual clock lets the test decide when the call finishes by
            // advancing time.
            auto waiting = m_clock.sleep(callTime, token);
            co_await waiting;
        } catch (const Cancelled&) {
            // A given-up command ends like every other one that got no answer.
            co_return SSHResult::unreachable();
        }
    }
    // This also covers a token cancelled when callTime is zero.
    if (token.isCancelled() || !answer) {
        co_return SSHResult::unreachable();
    }
    co_return answer(command, address);
}
