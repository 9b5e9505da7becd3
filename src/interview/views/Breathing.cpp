#include "interview/views/Breathing.h"

#include "ui/TimeSource.h"

#include <QWidget>

Breathing::Breathing(int halfPeriod, QWidget* owner)
    : QObject(owner)
    , m_owner(owner)
    , m_half(std::max(halfPeriod, 1))
    , m_curve(Motion::easeInOut(m_half))
{
}

Breathing::~Breathing()
{
    // The owner is going too: only give the frames back.
    if (m_source) {
        m_source->releaseFrames();
    }
}

void Breathing::start()
{
    if (isRunning()) {
        return;
    }
    m_source = &TimeSource::shared();
    m_start = m_source->now();
    connect(m_source, &TimeSource::frame, m_owner, qOverload<>(&QWidget::update));
    m_source->holdFrames();
    m_owner->update();
}

void Breathing::stop()
{
    if (!m_source) {
        return;
    }
    disconnect(m_source, &TimeSource::frame, m_owner, nullptr);
    m_source->releaseFrames();
    m_source.clear();
    m_owner->update();
}

qreal Breathing::level() const
{
    return m_source ? levelAt(m_source->now() - m_start) : 0;
}

qreal Breathing::levelAt(qint64 elapsed) const
{
    const qint64 within = std::max<qint64>(elapsed, 0) % (2 * qint64(m_half));
    // Out over the first half, back over the second, each way eased in and out.
    const qint64 way = within <= m_half ? within : 2 * qint64(m_half) - within;
    return m_curve.at(way);
}
