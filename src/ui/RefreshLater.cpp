/*
 * Coalesces requests into one zero-delay timer call tied to the owner, so the call is dropped if
 * the owner is destroyed first.
 */
#include "ui/RefreshLater.h"

#include <QTimer>

RefreshLater::RefreshLater(QObject* owner, std::function<void()> refresh)
    : m_owner(owner)
    , m_refresh(std::move(refresh))
{
}

void RefreshLater::schedule()
{
    if (m_pending) {
        return;
    }
    m_pending = true;
    QTimer::singleShot(0, m_owner, [this] {
        // Checked again because cancel() may have run before the timer fired.
        if (m_pending) {
            m_pending = false;
            m_refresh();
        }
    });
}
