#include "ui/TimedSequence.h"

#include "ui/TimeSource.h"

#include <algorithm>

TimedSequence::TimedSequence(QObject* parent)
    : QObject(parent)
{
}

TimedSequence::~TimedSequence()
{
    stop();
}

void TimedSequence::add(qint64 at, std::function<void()> step)
{
    const auto place = std::upper_bound(
        m_entries.begin(), m_entries.end(), at, [](qint64 value, const Entry& e) { return value < e.at; });
    m_entries.insert(place, Entry { at, std::move(step) });
}

void TimedSequence::start()
{
    stop();
    m_running = true;
    m_source = &TimeSource::shared();
    runFrom(m_source->now());
}

void TimedSequence::stop()
{
    if (m_source) {
        for (const quint64 id : m_pending) {
            m_source->cancel(id);
        }
    }
    m_pending.clear();
    m_running = false;
}

void TimedSequence::runFrom(qint64 origin)
{
    m_pending.clear();
    const qint64 now = m_source->now();
    for (const Entry& entry : m_entries) {
        m_pending.push_back(m_source->after(origin + entry.at - now, this, [step = entry.step] { step(); }));
    }
    if (m_period > 0) {
        m_pending.push_back(m_source->after(origin + m_period - now, this, [this, origin] {
            if (m_running && m_source) {
                runFrom(origin + m_period);
            }
        }));
    }
}
