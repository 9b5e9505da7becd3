/*
 * Remembers when the panel last closed for lost focus, so that trayClickToggles() can swallow the
 * tray click that caused the close.
 */
#include "shell/PanelCloseGuard.h"

bool PanelCloseGuard::closesOnFocusLoss(qint64 now, const std::optional<QRect>& icon, QPoint pointer)
{
    if (icon && icon->contains(pointer)) {
        m_closedForFocusAt.reset();
        return false;
    }
    m_closedForFocusAt = now;
    return true;
}

bool PanelCloseGuard::trayClickToggles(qint64 now)
{
    const std::optional<qint64> closedAt = m_closedForFocusAt;
    m_closedForFocusAt.reset();
    // Closed at 1000 ms, click at 1400: 400 < 500, so no toggle; a click at 1600 toggles. The time
    // is cleared either way, so at most one click is swallowed.
    return !(closedAt && now >= *closedAt && now - *closedAt < sameClickMs);
}
