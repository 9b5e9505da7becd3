/*
 * A bar button that sizes and paints itself. sizeHint() is the measured text plus padding at a
 * fixed height. fillColour() and textColour() pick colours from the style and from the enabled,
 * pressed and hover states. paintEvent() draws the fill pill, the focus ring and the centred text
 * in that order. The event overrides keep the hover and keyboard-focus flags current and repaint.
 */
#include "interview/views/BarButton.h"

#include "ui/Motion.h"
#include "ui/Theme.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

#include <cmath>

namespace {

constexpr int buttonHeight = 24;
constexpr int plainPad = 6;
constexpr int prominentPad = 14;
constexpr qreal radius = 7;

} // namespace

BarButton::BarButton(const QString& text, Style style, QWidget* parent)
    : QAbstractButton(parent)
    , m_style(style)
{
    setText(text);
    setAccessibleName(text);
    setFont(Theme::font(12, style == Style::Prominent ? QFont::DemiBold : QFont::Normal));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize BarButton::sizeHint() const
{
    const qreal textWidth = QFontMetricsF(font()).horizontalAdvance(text());
    const int pad = m_style == Style::Prominent ? prominentPad : plainPad;
    const int before = m_style == Style::Plain && m_leadingFlush ? 0 : pad;
    // Example: a prominent button whose text measures 40.2 is 41 + 14 + 14 = 69 wide and 24 high;
    // a flush plain one with the same text is 41 + 0 + 6 = 47 wide.
    return { static_cast<int>(std::ceil(textWidth)) + before + pad, buttonHeight };
}

void BarButton::setLeadingFlush(bool flush)
{
    m_leadingFlush = flush;
    updateGeometry();
    update();
}

QRect BarButton::textRect() const
{
    if (m_style == Style::Plain && m_leadingFlush) {
        // The trailing pad is cut off, so the centred text sits against the leading edge;
        // visualRect mirrors the cut for right-to-left layouts.
        return QStyle::visualRect(layoutDirection(), rect(), rect().adjusted(0, 0, -plainPad, 0));
    }
    return rect();
}

QColor BarButton::fillColour() const
{
    if (m_style == Style::Plain) {
        return Qt::transparent;
    }
    if (!isEnabled()) {
        return Theme::faded(Theme::primary(palette()), 0.09);
    }
    const QColor accent = Theme::accent(this);
    // Pressed is checked before hover, so a held button shows the darker fill even while the
    // pointer is over it.
    if (isDown()) {
        return Motion::mix(accent, Qt::black, 0.15);
    }
    return m_hovering ? Motion::mix(accent, Qt::white, 0.1) : accent;
}

QColor BarButton::textColour() const
{
    if (m_style == Style::Prominent) {
        return isEnabled() ? QColor(Qt::white) : Theme::faded(Theme::primary(palette()), 0.35);
    }
    if (!isEnabled()) {
        return Theme::faded(Theme::primary(palette()), 0.25);
    }
    return (m_hovering || isDown()) ? Theme::primary(this) : Theme::secondary(this);
}

void BarButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    if (m_style == Style::Prominent) {
        p.setPen(Qt::NoPen);
        p.setBrush(fillColour());
        p.drawPath(Theme::continuousRect(box, radius));
    }
    if (m_keyboardFocus) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Theme::faded(Theme::accent(this), 0.6), 2));
        // Inset by one pixel so the 2-pixel pen stays inside the widget, with the radius cut by
        // one so the ring follows the pill.
        p.drawPath(Theme::continuousRect(box.adjusted(1, 1, -1, -1), radius - 1));
    }
    p.setPen(textColour());
    p.setFont(font());
    p.drawText(textRect(), Qt::AlignCenter, text());
}

void BarButton::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void BarButton::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void BarButton::focusInEvent(QFocusEvent* event)
{
    // Only Tab and Backtab set the flag, so focus gained from a click shows no ring.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
    QAbstractButton::focusInEvent(event);
}

void BarButton::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    update();
    QAbstractButton::focusOutEvent(event);
}

void BarButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        // Both colours depend on isEnabled(), so a change of enabled state needs a repaint.
        update();
    }
    QAbstractButton::changeEvent(event);
}
