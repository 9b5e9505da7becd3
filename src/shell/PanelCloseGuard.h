#pragma once

#include <QPoint>
#include <QRect>
#include <QtGlobal>

#include <optional>

// When focus leaving the application closes the panel, like a menu closes when the user clicks
// elsewhere, but not when the click was on the tray icon itself: that click toggles the panel,
// and closing it first would let the same click open it again.
//
// Hosts that say where the icon is let the pointer decide. The others do not, and some take the
// focus when their icon is clicked: a click that comes right after the panel closed for losing
// focus is taken to be the click that took it, and leaves the panel closed.
class PanelCloseGuard
{
public:
    // How soon after a close for lost focus a tray click counts as the same click.
    static constexpr qint64 sameClickMs = 500;

    // Focus left the application at `now` (milliseconds) with the pointer at `pointer`: whether
    // the panel closes.
    bool closesOnFocusLoss(qint64 now, const std::optional<QRect>& icon, QPoint pointer);
    // The tray icon was clicked at `now`: whether the click toggles the panel.
    bool trayClickToggles(qint64 now);

private:
    std::optional<qint64> m_closedForFocusAt;
};
