#pragma once

#include "pages/GuideSpot.h"

#include <QObject>
#include <QPointer>

#include <functional>

class GuideSpots;
class QWidget;

// Reports where the marked parts of a widget lie in the container's coordinates: at once, and
// again whenever the widget or one of its parents up to the container moves, is resized or shows.
// The parts are given in the widget's own coordinates; the widget may ask for a new report when
// they move inside it. Owned by the widget.
class GuideSpotMarker : public QObject
{
    Q_OBJECT
public:
    using Parts = std::function<GuideSpotMap()>;

    // `container` must be `widget` or one of its parents.
    GuideSpotMarker(QWidget* widget, QWidget* container, GuideSpots& spots, Parts parts);

    // Marks the whole of `widget` as `spot`.
    static GuideSpotMarker* mark(QWidget* widget, GuideSpot spot, QWidget* container, GuideSpots& spots);

    void report();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_widget;
    QPointer<QWidget> m_container;
    QPointer<GuideSpots> m_spots;
    Parts m_parts;
};
