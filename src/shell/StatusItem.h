#pragma once

#include "ui/TunnelIcon.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSystemTrayIcon>

#include <optional>

// The application's one permanent sight in the desktop: the tray's status item with the tunnel's
// state drawn by us, animated while connecting. A plain click asks for the panel; a right click,
// or a click with Control held, asks for the status menu.
//
// Tray hosts differ in what they tell: the old embedded tray reports where the icon sits, the
// StatusNotifierItem hosts of current desktops do not. Without any tray host the item is never
// seen, and the caller places the panel without it.
class StatusItem : public QObject
{
    Q_OBJECT
public:
    explicit StatusItem(QObject* parent = nullptr);
    ~StatusItem() override;

    // Whether some tray host shows items (read when the item was made).
    [[nodiscard]] bool hostAvailable() const { return m_hostAvailable; }
    // Where the icon is on the screen, when the host says.
    [[nodiscard]] std::optional<QRect> iconRect() const;

    // Shows `state`: connecting animates (unless motion is reduced or there are no frames); any
    // other state, or reduced motion, shows the still image. Connecting again while animating
    // leaves the running animation and its frame count alone.
    void show(TunnelIcon::State state);
    [[nodiscard]] TunnelIcon::State state() const { return m_state; }
    [[nodiscard]] bool animating() const { return m_timer != 0; }
    // The frames shown since the animation started.
    [[nodiscard]] qint64 frameIndex() const { return m_frameIndex; }
    // The text hosts show on hover: the shown drawing's description.
    [[nodiscard]] QString toolTip() const;

    // The status menu: hosts that show menus themselves are given it for a right click.
    void setMenu(QMenu* menu);
    [[nodiscard]] QMenu* menu() const { return m_menu; }

    [[nodiscard]] QSystemTrayIcon& tray() { return m_tray; }

Q_SIGNALS:
    void clicked();
    void menuRequested();

private:
    void activated(QSystemTrayIcon::ActivationReason reason);
    void nextFrame();
    void scheduleFrame();
    void stopAnimation();
    [[nodiscard]] QIcon stillIcon(TunnelIcon::State state);
    void makeFrameIcons();

    QSystemTrayIcon m_tray;
    bool m_hostAvailable = false;
    TunnelIcon::State m_state = TunnelIcon::State::Disconnected;
    bool m_shown = false;
    QString m_description;
    QHash<int, QIcon> m_stillIcons;
    QHash<int, QString> m_stillDescriptions;
    // Made once, on the first animation, then only swapped.
    std::optional<QList<QIcon>> m_frameIcons;
    quint64 m_timer = 0;
    qint64 m_frameIndex = 0;
    QPointer<QMenu> m_menu;
};
