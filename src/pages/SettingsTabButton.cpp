/*
 * Paints a settings tab button itself: the tab's symbol, its title under it, a rounded fill for
 * selection, hover or keyboard focus, and an accent dot. Selection lives in the checked state and
 * changes only through setSelected, because nextCheckState is empty. Hover and focus events flip
 * flags and repaint. The size hint is derived from the title font and the badge offset.
 */
#include "pages/SettingsTabButton.h"

#include "pages/SettingsRows.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr qreal symbolSize = 15;
constexpr qreal titleSize = 10.5;
constexpr int spacing = 3;
constexpr qreal cornerRadius = 9;
// The dot sits this far right of the top centre and this far down from the top of the label.
constexpr int badgeRight = 13;
constexpr int badgeDown = 6;

} // namespace

SettingsTabButton::SettingsTabButton(SettingsTab tab, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_tab(tab)
{
    setText(title(tab));
    setAccessibleName(title(tab));
    // Checkable only so that assistive technology reads the selection; see nextCheckState().
    setCheckable(true);
    // With tab focus only, a click never focuses the button, and focusInEvent counts only Tab and
    // Backtab as keyboard focus.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (action) {
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    }
}

void SettingsTabButton::setSelected(bool selected)
{
    setChecked(selected);
    update();
}

void SettingsTabButton::setBadge(bool badge)
{
    if (badge == m_badge) {
        return;
    }
    m_badge = badge;
    update();
}

QRect SettingsTabButton::badgeRect() const
{
    // Example: width 100 gives x 50 − 3 + 13 = 60 (the integer half of 7 is 3), y 6, and a 7 by 7
    // square.
    const int centre = width() / 2;
    return { centre - badgeSide / 2 + badgeRight, badgeDown, badgeSide, badgeSide };
}

QFont SettingsTabButton::titleFont() const
{
    return Theme::font(titleSize);
}

QSize SettingsTabButton::sizeHint() const
{
    const QFontMetricsF metrics(titleFont());
    const int textWidth = static_cast<int>(std::ceil(metrics.horizontalAdvance(text())));
    const int textHeight = static_cast<int>(std::ceil(metrics.height()));
    // The width leaves badgeRight on both sides of the wider of title and symbol. For example, a
    // title 40 wide and 14 high gives 66 by 6 + 20 + 3 + 14 + 6 = 49.
    return { std::max(textWidth, symbolHeight) + 2 * badgeRight, padY + symbolHeight + spacing + textHeight + padY };
}

QSize SettingsTabButton::minimumSizeHint() const
{
    // Same as sizeHint, so the layout never squeezes a button below its content.
    return sizeHint();
}

void SettingsTabButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());

    // Selection wins over hover and keyboard focus; the two lighter states share one strength.
    const qreal fill = isSelected() ? 0.12 : (m_hovering || m_keyboardFocus ? 0.06 : 0.0);
    if (fill > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::faded(Theme::primary(this), fill));
        p.drawPath(Theme::continuousRect(box, cornerRadius));
    }

    const QColor ink = isSelected() ? Theme::primary(this) : Theme::secondary(this);
    const QRectF symbolBox(0, padY, box.width(), symbolHeight);
    Symbols::paint(p, SettingsRows::symbol(m_tab), symbolBox, symbolSize, ink);

    p.setFont(titleFont());
    p.setPen(ink);
    const QRectF titleBox(0, padY + symbolHeight + spacing, box.width(), box.height() - padY - symbolHeight - spacing);
    p.drawText(titleBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text());

    // Drawn last, so the dot lies over the symbol.
    if (m_badge) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::accent(this));
        p.drawEllipse(QRectF(badgeRect()));
    }
}

void SettingsTabButton::nextCheckState()
{
    // The model decides which tab is selected; a click only asks.
}

void SettingsTabButton::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SettingsTabButton::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SettingsTabButton::focusInEvent(QFocusEvent* event)
{
    // Focus from other reasons, such as window activation, leaves the flag off, so only keyboard
    // focus shows the highlight.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
    QAbstractButton::focusInEvent(event);
}

void SettingsTabButton::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    update();
    QAbstractButton::focusOutEvent(event);
}
