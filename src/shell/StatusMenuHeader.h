#pragma once

#include "ui/TunnelIcon.h"

#include <QString>
#include <QWidget>

class QLabel;

// The status menu's first item: the tunnel's icon, a bold title and a subtitle, drawn by us so
// that outside text (a server's or another VPN's name) shows exactly as it is: a menu item's own
// text would take "&" for a shortcut mark. Choosing it (a click, or Return while it is the
// menu's active item) emits chosen().
class StatusMenuHeader : public QWidget
{
    Q_OBJECT
public:
    explicit StatusMenuHeader(QWidget* parent = nullptr);

    void show(const QString& title, const QString& subtitle, TunnelIcon::State icon);

    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] TunnelIcon::State icon() const { return m_icon; }

Q_SIGNALS:
    void chosen();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_image;
    QLabel* m_title;
    QLabel* m_subtitle;
    TunnelIcon::State m_icon = TunnelIcon::State::Disconnected;
    bool m_iconShown = false;
    bool m_hovered = false;
};
