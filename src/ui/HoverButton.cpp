/*
 * Draws a bezel-less row button that holds a label widget in a padded horizontal layout and runs
 * an optional action on each click. The area that takes clicks is the widget's rectangle inset by
 * the outer margin on the left and right. hitButton, hover tracking and the fill all use that
 * rectangle through targetRect. Hover and keyboard focus are two flags that paintEvent reads, and
 * every handler that changes one calls update so the fill appears or goes away on the next paint.
 */
#include "ui/HoverButton.h"

#include "ui/Theme.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace {

constexpr int outerMargin = 5;
constexpr int padX = 9;
constexpr int padY = 3;

} // namespace

HoverButton::HoverButton(QWidget* label, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_label(label)
{
    setFont(Theme::font(13));
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* layout = new QHBoxLayout(this);
    // The left and right margins add the outer room to the padding, so the label starts 14 pixels
    // in: 5 pixels that take nothing plus 9 pixels inside the fill.
    layout->setContentsMargins(outerMargin + padX, padY, outerMargin + padX, padY);
    layout->setSpacing(0);
    if (m_label) {
        // The label only shows; the button takes every click and hover over it.
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(m_label, 1);
    }
    if (action) {
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    }
}

QRect HoverButton::targetRect() const
{
    // Only the sides shrink and the fill spans the full height. On a row 200 wide this gives x
    // from 5 to 194.
    return rect().adjusted(outerMargin, 0, -outerMargin, 0);
}

void HoverButton::paintEvent(QPaintEvent*)
{
    // A disabled button draws nothing, even while hovered or focused; changeEvent repaints on
    // enable changes so the fill follows the new state.
    if (!(m_hovering || m_keyboardFocus) || !isEnabled()) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::faded(Theme::primary(this), 0.10));
    p.drawPath(Theme::continuousRect(QRectF(targetRect()), 6));
}

bool HoverButton::hitButton(const QPoint& pos) const
{
    return targetRect().contains(pos);
}

void HoverButton::enterEvent(QEnterEvent* event)
{
    // Entering the widget is not enough, because the pointer may land in the 5-pixel side room, so
    // the point is tested against the target rectangle.
    setHovering(targetRect().contains(event->position().toPoint()));
    QAbstractButton::enterEvent(event);
}

void HoverButton::leaveEvent(QEvent* event)
{
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void HoverButton::mouseMoveEvent(QMouseEvent* event)
{
    setHovering(targetRect().contains(event->position().toPoint()));
    QAbstractButton::mouseMoveEvent(event);
}

void HoverButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        update();
    }
    QAbstractButton::changeEvent(event);
}

void HoverButton::focusInEvent(QFocusEvent* event)
{
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
    QAbstractButton::focusInEvent(event);
}

void HoverButton::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    update();
    QAbstractButton::focusOutEvent(event);
}

void HoverButton::setHovering(bool hovering)
{
    if (hovering == m_hovering) {
        return;
    }
    m_hovering = hovering;
    // Straight to the screen: the fill has no animation.
    update();
}
