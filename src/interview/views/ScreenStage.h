#pragma once

#include "ui/Motion.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class SizingGhosts;
class TimeSource;

// The interview page's screen area: as tall as the sizing ghosts at its width, with the current
// screen at its top-leading corner over the full area. A new screen slides in from the side of
// travel while the old one slides out to the other side, both fading, along the interview's
// curve: forward, the new one comes from the right and the old one leaves to the left; back,
// the reverse. With motion reduced the change shows at once. A screen that has left is deleted.
class ScreenStage : public QWidget
{
    Q_OBJECT
public:
    // How far a screen travels as it comes or goes, in pixels.
    static constexpr int travel = 36;

    explicit ScreenStage(QWidget* parent = nullptr);
    ~ScreenStage() override;

    [[nodiscard]] SizingGhosts* ghosts() const { return m_ghosts; }

    // Makes `screen` (the stage takes it) the current screen; `direction` is +1 forward, -1 back.
    // Without `animated` it shows at once.
    void present(QWidget* screen, int direction, bool animated);
    [[nodiscard]] QWidget* current() const;
    [[nodiscard]] QList<QWidget*> leaving() const;
    // Where `screen` is drawn now (its x offset) and how opaque.
    [[nodiscard]] qreal offset(const QWidget* screen) const;
    [[nodiscard]] qreal opacity(const QWidget* screen) const;
    [[nodiscard]] bool isMoving() const { return !m_source.isNull(); }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Slide
    {
        QPointer<QWidget> screen;
        QPointer<QGraphicsOpacityEffect> effect;
        qreal fromX = 0;
        qreal toX = 0;
        qreal fromOpacity = 1;
        qreal toOpacity = 1;
        qint64 start = 0;
        bool leaving = false;
    };

    [[nodiscard]] const Slide* slideOf(const QWidget* screen) const;
    [[nodiscard]] qreal share(const Slide& slide) const;
    void onFrame();
    void apply(Slide& slide, qreal x, qreal opacity);
    void finishAll();
    void stopFrames();

    SizingGhosts* m_ghosts;
    QList<Slide> m_slides;
    Motion::Curve m_curve;
    QPointer<TimeSource> m_source;
};
