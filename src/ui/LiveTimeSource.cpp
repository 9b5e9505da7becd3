/*
 * Supplies real time: a monotonic clock started at construction, one-shot Qt timers keyed by id
 * for delayed steps, and a 16 ms repeating timer that emits frame while frames are wanted.
 */
#include "ui/LiveTimeSource.h"

LiveTimeSource::LiveTimeSource()
{
    m_clock.start();
    m_frames.setInterval(16);
    m_frames.setTimerType(Qt::PreciseTimer);
    connect(&m_frames, &QTimer::timeout, this, &TimeSource::frame);
}

qint64 LiveTimeSource::now() const
{
    return m_clock.elapsed();
}

quint64 LiveTimeSource::after(qint64 delay, QObject* context, Step step)
{
    const quint64 id = m_nextId++;
    // The timer belongs to the context, so it dies with it and the step never runs on a corpse.
    auto* timer = new QTimer(context);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, timer, [this, id, timer, step = std::move(step)] {
        // The entry is removed before the step runs, so cancelling this id from inside the step
        // finds nothing.
        m_steps.remove(id);
        timer->deleteLater();
        step();
    });
    m_steps.insert(id, timer);
    // A negative delay is clamped to 0.
    timer->start(static_cast<int>(std::max<qint64>(delay, 0)));
    return id;
}

void LiveTimeSource::cancel(quint64 id)
{
    const QPointer<QTimer> timer = m_steps.take(id);
    if (timer) {
        timer->stop();
        timer->deleteLater();
    }
}

void LiveTimeSource::framesWanted(bool wanted)
{
    if (wanted) {
        m_frames.start();
    } else {
        m_frames.stop();
    }
}
