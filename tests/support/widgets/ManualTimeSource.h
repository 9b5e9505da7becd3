#pragma once

#include "ui/TimeSource.h"

#include <QPointer>

#include <list>

// Time that moves only when the test says so. While it lives it is the shared time source of
// the views. advance() runs every step that falls due within the stretch, earliest first (steps
// due together in the order they were scheduled), with now() set to each step's time as it
// runs, then sends one frame at the end.
class ManualTimeSource : public TimeSource
{
    Q_OBJECT
public:
    ManualTimeSource();
    ~ManualTimeSource() override;

    [[nodiscard]] qint64 now() const override { return m_now; }
    quint64 after(qint64 delay, QObject* context, Step step) override;
    void cancel(quint64 id) override;

    void advance(qint64 milliseconds);
    [[nodiscard]] int pendingSteps() const { return static_cast<int>(m_steps.size()); }

protected:
    void framesWanted(bool) override { }

private:
    struct Pending
    {
        quint64 id;
        qint64 due;
        bool hasContext;
        QPointer<QObject> context;
        Step step;
    };

    qint64 m_now = 0;
    quint64 m_nextId = 1;
    std::list<Pending> m_steps;
};

// Turns motion on (or off) for one test and back to the harness's reduced motion after it.
class ScopedMotion
{
public:
    explicit ScopedMotion(bool reduced = false);
    ~ScopedMotion();
    ScopedMotion(const ScopedMotion&) = delete;
    ScopedMotion& operator=(const ScopedMotion&) = delete;
};
