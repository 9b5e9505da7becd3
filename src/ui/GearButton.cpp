/*
 * A round settings button whose rotation, highlight and badge dot are three AnimatedValues. The
 * setters and the hover and focus handlers only start movements, and paintEvent() reads the
 * current values on each frame. Every highlight target in the shown code comes from lit(), so
 * hover, focus and expansion all feed one value. Clicks count only on the disc.
 */
#include "ui/GearButton.h"

#include "ui/AnimatedValue.h"
#include "ui/Motion.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QPainter>

GearButton::GearButton(bool expanded, bool badge, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_expanded(expanded)
    , m_badge(badge)
    , m_rotation(new AnimatedValue(expanded ? 90.0 : 0.0, this))
    , m_highlight(new AnimatedValue(expanded ? 1.0 : 0.0, this))
    , m_dot(new AnimatedValue(badge ? 1.0 : 0.0, this))
{
    setFixedSize(side, side);
    // Mouse tracking delivers mouseMoveEvent() without a pressed button, so hover follows the disc
    // rather than the square.
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("Settings"));
    updateToolTip();
    if (action) {
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    }
}

void GearButton::setExpanded(bool expanded)
{
    if (expanded == m_expanded) {
        return;
    }
    m_expanded = expanded;
    const Motion::Curve turn = Motion::easeInOut(turnDuration);
    m_rotation->animateTo(expanded ? 90.0 : 0.0, turn);
    // Expansion turns the gear by 90 degrees and moves the highlight along the same curve.
    m_highlight->animateTo(lit() ? 1.0 : 0.0, turn);
    updateToolTip();
}

void GearButton::setBadge(bool badge)
{
    if (badge == m_badge) {
        return;
    }
    m_badge = badge;
    m_dot->animateTo(badge ? 1.0 : 0.0, Motion::easeOut(dotDuration));
    updateToolTip();
}

qreal GearButton::rotation() const
{
    return m_rotation->value();
}

qreal GearButton::highlight() const
{
    return m_highlight->value();
}

qreal GearButton::dotOpacity() const
{
    return m_dot->value();
}

void GearButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(0, 0, side, side);
    // Clamped so that the alpha and the colour mix stay within 0 to 1 whatever the curve returns.
    const qreal lit = std::clamp(highlight(), 0.0, 1.0);

    p.setPen(Qt::NoPen);
    if (lit > 0) {
        // At full highlight the disc is the primary colour at 10% alpha.
        p.setBrush(Theme::faded(Theme::primary(this), 0.10 * lit));
        p.drawEllipse(frame);
    }

    const QColor ink = Motion::mix(Theme::secondary(this), Theme::primary(this), lit);
    p.save();
    // Rotates around the centre by moving the origin there, rotating and moving it back.
    p.translate(frame.center());
    p.rotate(rotation());
    p.translate(-frame.center());
    Symbols::paint(p, QStringLiteral("gearshape"), frame, 17, ink, Symbols::Weight::Regular);
    p.restore();

    const qreal dot = std::clamp(dotOpacity(), 0.0, 1.0);
    if (dot > 0) {
        p.setOpacity(dot);
        p.setBrush(Theme::accent(this));
        p.drawEllipse(QRectF(dotRect));
    }
}

bool GearButton::onDisc(const QPointF& pos) const
{
    const QPointF offset = pos - QRectF(0, 0, side, side).center();
    // Inside the inscribed circle: the squared distance from the centre is compared with the
    // squared radius, so the corners of the square fall outside.
    return offset.x() * offset.x() + offset.y() * offset.y() <= (side / 2.0) * (side / 2.0);
}

bool GearButton::hitButton(const QPoint& pos) const
{
    // Tests the pixel's centre, half a pixel in, so that the disc is symmetric.
    return onDisc(QPointF(pos) + QPointF(0.5, 0.5));
}

void GearButton::enterEvent(QEnterEvent* event)
{
    setHovering(onDisc(event->position()));
    QAbstractButton::enterEvent(event);
}

void GearButton::leaveEvent(QEvent* event)
{
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void GearButton::mouseMoveEvent(QMouseEvent* event)
{
    setHovering(onDisc(event->position()));
    QAbstractButton::mouseMoveEvent(event);
}

void GearButton::focusInEvent(QFocusEvent* event)
{
    // Only Tab or Backtab focus lights the button; focus given by the mouse or by the program does
    // not.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    m_highlight->animateTo(lit() ? 1.0 : 0.0, Motion::easeOut(hoverDuration));
    QAbstractButton::focusInEvent(event);
}

void GearButton::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    m_highlight->animateTo(lit() ? 1.0 : 0.0, Motion::easeOut(hoverDuration));
    QAbstractButton::focusOutEvent(event);
}

void GearButton::setHovering(bool hovering)
{
    // Returns early when nothing changed, so mouse moves inside the disc do not restart the
    // highlight.
    if (hovering == m_hovering) {
        return;
    }
    m_hovering = hovering;
    m_highlight->animateTo(lit() ? 1.0 : 0.0, Motion::easeOut(hoverDuration));
}

void GearButton::updateToolTip()
{
    // A ready update takes precedence over the expanded state.
    if (m_badge) {
        setToolTip(QStringLiteral("Settings: an update is ready"));
    } else if (m_expanded) {
        setToolTip(QStringLiteral("Hide settings"));
    } else {
        setToolTip(QStringLiteral("Settings"));
    }
}
