#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class TimeSource;

// Steps that run at set times after a start, optionally over and over: a scripted demonstration,
// a delayed step of a page. It runs on the shared time source, so a test steps it in virtual
// time. Stopping it, or destroying it, cancels every step still to come.
class TimedSequence : public QObject
{
    Q_OBJECT
public:
    explicit TimedSequence(QObject* parent = nullptr);
    ~TimedSequence() override;

    // Adds a step `at` milliseconds after the start (steps at the same time run in the order added).
    void add(qint64 at, std::function<void()> step);
    // With a period, the sequence starts again that many milliseconds after each start.
    void setLoopPeriod(qint64 period) { m_period = period; }

    void start();
    void stop();
    [[nodiscard]] bool isRunning() const { return m_running; }

private:
    void runFrom(qint64 origin);

    struct Entry
    {
        qint64 at;
        std::function<void()> step;
    };

    std::vector<Entry> m_entries;
    std::vector<quint64> m_pending;
    QPointer<TimeSource> m_source;
    qint64 m_period = 0;
    bool m_running = false;
};
