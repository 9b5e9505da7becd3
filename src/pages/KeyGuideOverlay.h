#pragma once

#include "pages/GuideSpot.h"
#include "pages/KeyGuide.h"

#include <QPointF>
#include <QWidget>

class AnimatedValue;
class GuideSpots;

// The key guide's layer over the whole connect screen: the pointing finger, the ripple of each
// tap and the key chip that flies from the mock dialog into the page's key row. It covers exactly
// the container in whose coordinates the spots are measured, so a spot's rectangle is also its
// place here. It never takes a click.
class KeyGuideOverlay : public QWidget
{
    Q_OBJECT
public:
    // Lays itself over `container` (its parent) and follows its size.
    KeyGuideOverlay(KeyGuide& guide, GuideSpots& spots, QWidget* container);

    // Where the finger's centre is drawn now.
    [[nodiscard]] QPointF fingerCentre() const;
    [[nodiscard]] qreal fingerOpacity() const;
    [[nodiscard]] qreal fingerScale() const;
    // Whether a ripple is drawn, and where its centre is.
    [[nodiscard]] bool showsRipple() const;
    [[nodiscard]] QPointF rippleCentre() const;
    // Whether the key chip is drawn, and where its centre is.
    [[nodiscard]] bool showsChip() const;
    [[nodiscard]] QPointF chipCentre() const;
    [[nodiscard]] qreal chipScale() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void guideChanged(const KeyGuide::State& before, const std::optional<Motion::Curve>& curve);
    void spotsChanged();
    // Where the finger belongs for the state: its spot, its resting place, or the corner.
    [[nodiscard]] QPointF fingerTarget() const;
    [[nodiscard]] std::optional<QRectF> spot(GuideSpot spot) const;

    KeyGuide& m_guide;
    GuideSpots& m_spots;
    AnimatedValue* m_fingerX;
    AnimatedValue* m_fingerY;
    AnimatedValue* m_fingerShown;
    AnimatedValue* m_pressed;
    AnimatedValue* m_rippleGrown;
    AnimatedValue* m_flown;
    // The chip's opacity: shown at once, faded out with the flight's end.
    AnimatedValue* m_chip;
};
