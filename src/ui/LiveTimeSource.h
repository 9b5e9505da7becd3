#pragma once

#include "ui/TimeSource.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QTimer>

// Real time: a monotonic timer, Qt timers for the steps and a 16 ms timer for frames.
class LiveTimeSource : public TimeSource
{
    Q_OBJECT
public:
    LiveTimeSource();

    [[nodiscard]] qint64 now() const override;
    quint64 after(qint64 delay, QObject* context, Step step) override;
    void cancel(quint64 id) override;

protected:
    void framesWanted(bool wanted) override;

private:
    QElapsedTimer m_clock;
    QTimer m_frames;
    quint64 m_nextId = 1;
    QHash<quint64, QPointer<QTimer>> m_steps;
};
