/*
 * Registers itself as the shared time source for as long as it lives, and keeps scheduled steps in
 * a list sorted by due time so that advance() can take them from the front. Cancelling removes a
 * step by id. ScopedMotion sets Motion's reduced override for one scope and puts it back to
 * reduced when it is destroyed.
 */
#include "support/widgets/ManualTimeSource.h"

#include "ui/Motion.h"

#include <QCoreApplication>

ManualTimeSource::ManualTimeSource()
{
    setShared(this);
}

ManualTimeSource::~ManualTimeSource()
{
    setShared(nullptr);
}

quint64 ManualTimeSource::after(qint64 delay, QObject* context, Step step)
{
    const quint64 id = m_nextId++;
    // A negative delay counts as zero, so the step falls due now and runs on the next advance,
    // even advance(0).
    const qint64 due = m_now + std::max<qint64>(delay, 0);
    // Kept in order of due time; a new step goes after those due at the same time.
    auto place = m_steps.begin();
    while (place != m_steps.end() && place->due <= due) {
        ++place;
    }
    m_steps.insert(place, Pending { id, due, context != nullptr, context, std::move(step) });
    return id;
}

void ManualTimeSource::cancel(quint64 id)
{
    m_steps.remove_if([id](const Pending& p) { return p.id == id; });
}

void ManualTimeSource::advance(qint64 milliseconds)
{
    const qint64 end = m_now + std::max<qint64>(milliseconds, 0);
    while (!m_steps.empty() && m_steps.front().due <= end) {
        Pending next = std::move(m_steps.front());
        m_steps.pop_front();
        m_now = next.due;
        // A step given a context runs only while that object lives, because the QPointer goes null
        // when the object is destroyed. A step given no context runs whenever it falls due.
        if (!next.hasContext || next.context) {
            next.step();
        }
        // Events the step posted are delivered before the next step runs.
        QCoreApplication::sendPostedEvents();
    }
    // now() ends at the end of the stretch even when the last step fell earlier. Example: from 0,
    // advance(100) with a step due at 40 runs that step with now() at 40 and leaves now() at 100.
    m_now = end;
    Q_EMIT frame();
    QCoreApplication::sendPostedEvents();
}

ScopedMotion::ScopedMotion(bool reduced)
{
    Motion::overrideReduced(reduced);
}

ScopedMotion::~ScopedMotion()
{
    Motion::overrideReduced(true);
}
