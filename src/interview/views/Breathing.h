#pragma once

#include "ui/Motion.h"

#include <QObject>
#include <QPointer>

class QWidget;
class TimeSource;

// A level that goes from 0 to 1 and back for ever, easing in and out each way: a halo that
// pulses, a symbol that breathes. It runs on the shared time source and repaints its owner on
// every frame while it runs; a stopped one stands at 0.
class Breathing : public QObject
{
    Q_OBJECT
public:
    // `halfPeriod`: milliseconds from 0 to 1 (as many again back).
    Breathing(int halfPeriod, QWidget* owner);
    ~Breathing() override;

    void start();
    void stop();
    [[nodiscard]] bool isRunning() const { return !m_source.isNull(); }
    // 0 to 1 now; 0 while stopped.
    [[nodiscard]] qreal level() const;
    // The level `elapsed` milliseconds after a start.
    [[nodiscard]] qreal levelAt(qint64 elapsed) const;

private:
    QWidget* m_owner;
    int m_half;
    Motion::Curve m_curve;
    qint64 m_start = 0;
    QPointer<TimeSource> m_source;
};
