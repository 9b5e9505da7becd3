#include "ui/ToggleSwitch.h"

#include "ui/AnimatedValue.h"
#include "ui/Motion.h"
#include "ui/Theme.h"

#include <QFocusEvent>
#include <QPainter>

namespace {

constexpr qreal inset = 2;

} // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent)
    : QAbstractButton(parent)
    , m_knob(new AnimatedValue(0.0, this))
{
    setCheckable(true);
    setFixedSize(size);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

qreal ToggleSwitch::knobPosition() const
{
    return std::clamp(m_knob->value(), 0.0, 1.0);
}

QRectF ToggleSwitch::knobRect(qreal position) const
{
    const qreal side = size.height() - 2 * inset;
    const qreal travel = size.width() - 2 * inset - side;
    return { inset + travel * position, inset, side, side };
}

void ToggleSwitch::checkStateSet()
{
    // A change made from outside (setChecked) slides the knob too.
    m_knob->animateTo(isChecked() ? 1.0 : 0.0, Motion::easeInOut(slideDuration));
}

void ToggleSwitch::nextCheckState()
{
    QAbstractButton::nextCheckState();
    m_knob->animateTo(isChecked() ? 1.0 : 0.0, Motion::easeInOut(slideDuration));
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        p.setOpacity(0.45);
    }
    const qreal position = knobPosition();
    const QRectF track(0, 0, size.width(), size.height());
    const bool dark = Theme::isDark(palette());
    const QColor off = Theme::faded(Theme::primary(palette()), dark ? 0.22 : 0.16);
    const QColor on = Theme::accent(palette());
    p.setPen(Qt::NoPen);
    p.setBrush(Motion::mix(off, on, position));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);

    const QRectF knob = knobRect(position);
    p.setBrush(QColor(0, 0, 0, dark ? 70 : 40));
    p.drawEllipse(knob.translated(0, 0.6).adjusted(-0.3, -0.3, 0.3, 0.3));
    p.setBrush(Qt::white);
    p.drawEllipse(knob);

    if (m_keyboardFocus) {
        p.setPen(QPen(Theme::faded(Theme::accent(palette()), 0.6), 2));
        p.setBrush(Qt::NoBrush);
        const QRectF ring = track.adjusted(1, 1, -1, -1);
        p.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
}

void ToggleSwitch::focusInEvent(QFocusEvent* event)
{
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
    QAbstractButton::focusInEvent(event);
}

void ToggleSwitch::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    update();
    QAbstractButton::focusOutEvent(event);
}
