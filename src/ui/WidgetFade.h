#pragma once

#include "ui/Motion.h"

#include <QObject>
#include <QPointer>

class QGraphicsOpacityEffect;
class QWidget;
class TimeSource;

// Fades a widget (and everything in it) along a curve on the shared time source. The opacity
// effect that does it exists only while the widget is not fully opaque, so a widget at rest draws
// straight to its window and may use effects of its own. With motion reduced the end shows at once.
class WidgetFade : public QObject
{
    Q_OBJECT
public:
    // Owned by `target`.
    explicit WidgetFade(QWidget* target);
    ~WidgetFade() override;

    // From `from` to `to` along `curve`; finished() when it gets there.
    void run(qreal from, qreal to, const Motion::Curve& curve);
    // From where it stands now.
    void runTo(qreal to, const Motion::Curve& curve) { run(opacity(), to, curve); }
    // The opacity drawn now.
    [[nodiscard]] qreal opacity() const;
    [[nodiscard]] bool isRunning() const { return !m_source.isNull(); }

Q_SIGNALS:
    void finished();

private:
    void onFrame();
    void apply(qreal opacity);
    void stop();

    QWidget* m_target;
    QPointer<QGraphicsOpacityEffect> m_effect;
    qreal m_from = 1;
    qreal m_to = 1;
    qint64 m_start = 0;
    Motion::Curve m_curve;
    QPointer<TimeSource> m_source;
};
