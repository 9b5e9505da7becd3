/*
 * Every copy of a token shares one CancelState, whose flag and single-shot signal reach all
 * waiters at once; a second cancel emits nothing.
 */
#include "platform/CancelToken.h"

#include "platform/Cancelled.h"

CancelToken::CancelToken()
    : m_state(std::make_shared<CancelState>())
{
}

void CancelToken::cancel() const
{
    m_state->cancel();
}

bool CancelToken::isCancelled() const
{
    return m_state->isCancelled();
}

void CancelToken::throwIfCancelled() const
{
    if (isCancelled()) {
        throw Cancelled();
    }
}

QMetaObject::Connection CancelToken::onCancel(const QObject* context, std::function<void()> action) const
{
    // A cancelled state never emits again, so the action has to run here or it would never run.
    if (isCancelled()) {
        action();
        return {};
    }
    return QObject::connect(
        m_state.get(), &CancelState::cancelled, context, std::move(action), Qt::SingleShotConnection);
}

void CancelState::cancel()
{
    if (m_cancelled) {
        return;
    }
    m_cancelled = true;
    Q_EMIT cancelled();
}
