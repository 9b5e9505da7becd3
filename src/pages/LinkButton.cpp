/*
 * Draws its text as a link and runs an optional action on click. paintEvent works out the look
 * from the hover, focus and pressed state each time, while the enter and leave handlers only flip
 * the hover flag and repaint.
 */
#include "pages/LinkButton.h"

#include "ui/Theme.h"

#include <QFontMetrics>
#include <QPainter>

LinkButton::LinkButton(const QString& title, qreal pixelSize, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(title);
    setFont(Theme::font(pixelSize));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(title);
    // With no action nothing is connected; clicked still fires for other listeners.
    if (action) {
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    }
}

QSize LinkButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Leaves two pixels of room around the text on each side.
    return { metrics.horizontalAdvance(text()) + 4, metrics.height() + 4 };
}

void LinkButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QFont f = font();
    f.setUnderline(m_hovering || hasFocus());
    painter.setFont(f);
    QColor ink = Theme::accent(this);
    if (isDown()) {
        ink = ink.darker(125);
    }
    painter.setPen(ink);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

void LinkButton::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void LinkButton::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}
