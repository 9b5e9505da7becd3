/*
 * Holds a start, a target and a curve; value() derives the current number from the time elapsed on
 * the shared TimeSource, while onFrame() only repaints the owner and ends the movement once the
 * curve is done. The owner is also the QObject parent.
 */
#include "ui/AnimatedValue.h"

#include "ui/TimeSource.h"

#include <QWidget>

AnimatedValue::AnimatedValue(qreal initial, QWidget* owner)
    : QObject(owner)
    , m_owner(owner)
    , m_from(initial)
    , m_to(initial)
{
}

AnimatedValue::~AnimatedValue()
{
    stop();
}

qreal AnimatedValue::value() const
{
    if (!m_source) {
        return m_to;
    }
    const qint64 elapsed = m_source->now() - m_start;
    if (m_curve.done(elapsed)) {
        return m_to;
    }
    return m_from + (m_to - m_from) * m_curve.at(elapsed);
}

void AnimatedValue::set(qreal value)
{
    stop();
    m_from = m_to = value;
    if (m_owner) {
        m_owner->update();
    }
}

void AnimatedValue::animateTo(qreal target, const Motion::Curve& curve)
{
    if (isMoving() && target == m_to) {
        return;
    }
    if (Motion::reduced() || curve.delay + curve.duration <= 0) {
        set(target);
        Q_EMIT finished();
        return;
    }
    // Read before stop(), which drops the source and would make value() jump to the target.
    const qreal from = value();
    stop();
    if (from == target) {
        set(target);
        return;
    }
    m_from = from;
    m_to = target;
    m_curve = curve;
    m_source = &TimeSource::shared();
    m_start = m_source->now();
    connect(m_source, &TimeSource::frame, this, &AnimatedValue::onFrame);
    m_source->holdFrames();
    if (m_owner) {
        m_owner->update();
    }
}

void AnimatedValue::onFrame()
{
    if (m_owner) {
        m_owner->update();
    }
    // The repaint comes first, so the final frame is painted at the target.
    if (m_source && m_curve.done(m_source->now() - m_start)) {
        stop();
        m_from = m_to;
        Q_EMIT finished();
    }
}

void AnimatedValue::stop()
{
    if (!m_source) {
        return;
    }
    disconnect(m_source, &TimeSource::frame, this, &AnimatedValue::onFrame);
    m_source->releaseFrames();
    m_source.clear();
}
