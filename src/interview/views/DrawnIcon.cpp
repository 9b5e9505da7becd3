/*
 * Drives two animated values: the trace share, started once from showEvent, and the selection
 * level, eased by setSelected. paintEvent reads both. It looks up the parts by name, scales about
 * the centre by 1 to 1.1, mixes the tint toward the accent, and strokes each part fitted to a
 * 20-pixel box and trimmed to the traced share.
 */
#include "interview/views/DrawnIcon.h"

#include "interview/views/IconStroke.h"
#include "interview/views/InterviewStyle.h"
#include "interview/views/LineIcon.h"
#include "interview/views/TrimmedPath.h"
#include "ui/AnimatedValue.h"
#include "ui/Motion.h"
#include "ui/Theme.h"

#include <QPainter>

namespace {

constexpr qreal lineWidth = 1.4;
constexpr qreal selectedScale = 1.1;
constexpr int traceDuration = 800;
constexpr int selectionDuration = 250;

} // namespace

DrawnIcon::DrawnIcon(const QString& name, int delayMs, bool selected, Tint tint, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_delay(delayMs)
    , m_selected(selected)
    , m_tint(std::move(tint))
    , m_trace(new AnimatedValue(0, this))
    , m_selection(new AnimatedValue(selected ? 1 : 0, this))
{
    setFixedSize(24, 24);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DrawnIcon::setSelected(bool selected)
{
    if (selected == m_selected) {
        return;
    }
    m_selected = selected;
    // Only the selection animates; the trace is left as it is.
    m_selection->animateTo(selected ? 1 : 0, Motion::easeOut(selectionDuration));
}

qreal DrawnIcon::traced() const
{
    return m_trace->value();
}

qreal DrawnIcon::scale() const
{
    return 1 + (selectedScale - 1) * m_selection->value();
}

QColor DrawnIcon::strokeColour() const
{
    const QColor tint = m_tint ? m_tint(this) : Theme::primary(this);
    // Mixed by the selection level; at 0.5 the colour is halfway between the tint and the accent.
    return Motion::mix(tint, Theme::accent(this), m_selection->value());
}

void DrawnIcon::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_started) {
        return;
    }
    // Traced once, the first time it shows; a new screen makes new icons that trace again.
    m_started = true;
    if (Motion::reduced() || InterviewStyle::isStill(this)) {
        m_trace->set(1);
    } else {
        // Waits m_delay ms, then runs 800 ms along a curve that is quick to start.
        m_trace->animateTo(1, Motion::delayed(Motion::cubic(0.2, 0.9, 0.25, 1.0, traceDuration), m_delay));
    }
}

void DrawnIcon::paintEvent(QPaintEvent*)
{
    const qreal share = traced();
    // Nothing is drawn before tracing begins, which includes the whole delay.
    if (share <= 0) {
        return;
    }
    const auto parts = LineIcon::all().value(m_name);
    if (parts.isEmpty()) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    p.translate(centre);
    p.scale(scale(), scale());
    p.translate(-centre);
    QPen pen(strokeColour(), lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF box(centre.x() - 10, centre.y() - 10, 20, 20);
    for (const LineIcon::Part& part : parts) {
        p.drawPath(trimmedPath(IconStroke { part }.path(box), share));
    }
}
