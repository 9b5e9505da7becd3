#include "ui/WidgetFade.h"

#include "ui/TimeSource.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

WidgetFade::WidgetFade(QWidget* target)
    : QObject(target)
    , m_target(target)
{
}

WidgetFade::~WidgetFade()
{
    stop();
}

qreal WidgetFade::opacity() const
{
    return m_effect ? m_effect->opacity() : 1.0;
}

void WidgetFade::run(qreal from, qreal to, const Motion::Curve& curve)
{
    stop();
    if (Motion::reduced() || from == to || curve.delay + curve.duration <= 0) {
        apply(to);
        Q_EMIT finished();
        return;
    }
    m_from = from;
    m_to = to;
    m_curve = curve;
    apply(from);
    m_source = &TimeSource::shared();
    m_start = m_source->now();
    connect(m_source, &TimeSource::frame, this, &WidgetFade::onFrame);
    m_source->holdFrames();
}

void WidgetFade::onFrame()
{
    if (!m_source) {
        return;
    }
    const qint64 elapsed = m_source->now() - m_start;
    if (m_curve.done(elapsed)) {
        stop();
        apply(m_to);
        Q_EMIT finished();
        return;
    }
    apply(m_from + (m_to - m_from) * m_curve.at(elapsed));
}

void WidgetFade::apply(qreal opacity)
{
    if (opacity >= 1.0) {
        if (m_effect) {
            m_target->setGraphicsEffect(nullptr);
        }
        return;
    }
    if (!m_effect) {
        m_effect = new QGraphicsOpacityEffect(m_target);
        m_target->setGraphicsEffect(m_effect);
    }
    m_effect->setOpacity(std::max(opacity, 0.0));
}

void WidgetFade::stop()
{
    if (!m_source) {
        return;
    }
    disconnect(m_source, &TimeSource::frame, this, &WidgetFade::onFrame);
    m_source->releaseFrames();
    m_source.clear();
}
