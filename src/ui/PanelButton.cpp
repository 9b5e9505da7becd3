/*
 * Paints a fixed-height push button itself: the fill and text colour come from the style and from
 * the hover and pressed state, with a shadow beneath, a hairline edge for the bordered style in
 * light mode, and an accent ring only when focus came from the keyboard. The size picks the font,
 * height, padding and corner radius, and the width hint is the title's advance plus padding on
 * both sides. The enter, leave and focus handlers only record state and repaint, then pass the
 * event on to the base class.
 */
#include "ui/PanelButton.h"

#include "ui/Motion.h"
#include "ui/Theme.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

PanelButton::PanelButton(const QString& title, Style style, Size size, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_style(style)
    , m_size(size)
{
    setText(title);
    setAccessibleName(title);
    setFont(
        size == Size::Small ? Theme::font(11) : Theme::font(13, size == Size::Large ? QFont::DemiBold : QFont::Normal));
    // Tab focus only: a click does not take focus, so the ring stays a keyboard cue.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (action) {
        // The action is moved into the slot and lives as long as the connection.
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    }
}

void PanelButton::setCentred(bool centred)
{
    m_centred = centred;
    update();
}

int PanelButton::controlHeight() const
{
    switch (m_size) {
    case Size::Small:
        return 22;
    case Size::Regular:
        return 26;
    case Size::Large:
        return 32;
    }
    // Reached only for a value outside the enum; falls back to Regular's height.
    return 26;
}

int PanelButton::horizontalPadding() const
{
    return m_size == Size::Small ? 10 : 14;
}

QSize PanelButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Example: a title 60.3 pixels wide at Regular size hints 61 + 2 × 14 = 89 by 26.
    return { static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 2 * horizontalPadding(),
        controlHeight() };
}

QSize PanelButton::minimumSizeHint() const
{
    // Layouts are asked for the whole title width; when given less anyway, paintEvent elides the
    // title.
    return sizeHint();
}

void PanelButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        p.setOpacity(0.45);
    }
    const QPalette& pal = palette();
    const bool dark = Theme::isDark(pal);
    // Inset by half a pixel so the edge stroke is not cut off at the widget's bounds.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = m_size == Size::Large ? 8 : 6;
    const bool down = isDown();

    QColor fill;
    QColor textColour;
    if (m_style == Style::Prominent) {
        const QColor accent = Theme::accent(pal);
        fill = down ? accent.darker(118) : (m_hovering ? accent.lighter(108) : accent);
        textColour = Qt::white;
    } else {
        const QColor base = dark ? QColor(255, 255, 255, 38) : QColor(255, 255, 255);
        // Hover and press blend 5 % and 12 % of the text colour into the base fill.
        fill = down ? Motion::mix(base, Theme::primary(pal), 0.12)
                    : (m_hovering ? Motion::mix(base, Theme::primary(pal), 0.05) : base);
        textColour = Theme::primary(pal);
    }

    // A soft shadow under the button lifts it off the panel.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, dark ? 60 : 22));
    // Drawn half a pixel lower than the fill, so only its bottom edge shows below it.
    p.drawPath(Theme::continuousRect(box.translated(0, 0.5), radius));
    p.setBrush(fill);
    if (m_style == Style::Bordered) {
        // The edge's alpha is 0 in dark mode, so only the light appearance shows a hairline.
        p.setPen(QPen(QColor(0, 0, 0, dark ? 0 : 30), 0.75));
    }
    p.drawPath(Theme::continuousRect(box, radius));

    if (m_keyboardFocus) {
        p.setPen(QPen(Theme::faded(Theme::accent(pal), 0.65), 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(Theme::continuousRect(box.adjusted(1, 1, -1, -1), radius - 1));
    }

    p.setPen(textColour);
    p.setFont(font());
    const QRectF textBox = QRectF(rect()).adjusted(horizontalPadding(), 0, -horizontalPadding(), 0);
    const QFontMetricsF metrics(font());
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, textBox.width());
    p.drawText(
        textBox, (m_centred ? Qt::AlignHCenter : Qt::AlignLeading) | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

void PanelButton::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PanelButton::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void PanelButton::focusInEvent(QFocusEvent* event)
{
    // Focus by mouse or by code clears the ring; only Tab and Backtab set it.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
    QAbstractButton::focusInEvent(event);
}

void PanelButton::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    update();
    QAbstractButton::focusOutEvent(event);
}
