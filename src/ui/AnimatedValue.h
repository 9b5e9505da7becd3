#pragma once

#include "ui/Motion.h"
#include "ui/TimeSource.h"

#include <QObject>
#include <QPointer>

class QWidget;

// One number of a view that moves along a curve on the shared time source: an angle, an opacity,
// the share of a colour change. The widget repaints on every frame while it moves and reads
// value() when it paints, so what it shows always matches the time. With motion reduced, or with
// a curve of no duration, a change shows at once.
class AnimatedValue : public QObject
{
    Q_OBJECT
public:
    AnimatedValue(qreal initial, QWidget* owner);
    ~AnimatedValue() override;

    [[nodiscard]] qreal value() const;
    [[nodiscard]] qreal target() const { return m_to; }
    [[nodiscard]] bool isMoving() const { return m_source != nullptr; }

    // Jumps to `value` at once, ending any movement.
    void set(qreal value);
    // Moves from where it stands now to `target` along `curve`. The same target again while
    // moving there changes nothing.
    void animateTo(qreal target, const Motion::Curve& curve);

Q_SIGNALS:
    void finished();

private:
    void onFrame();
    void stop();

    QPointer<QWidget> m_owner;
    qreal m_from;
    qreal m_to;
    qint64 m_start = 0;
    Motion::Curve m_curve;
    // The source the current movement runs on; kept even if a test swaps the shared one.
    QPointer<TimeSource> m_source;
};
