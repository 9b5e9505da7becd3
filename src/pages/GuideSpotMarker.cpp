/*
 * Keeps one widget's guide spots current in a container's coordinates. It filters events on the
 * widget and each parent up to the container, and each move, resize or show calls report().
 * report() takes the Parts rectangles, given in the widget's own coordinates, shifts them by the
 * widget's offset and hands them to GuideSpots.
 */
#include "pages/GuideSpotMarker.h"

#include "pages/GuideSpots.h"

#include <QEvent>
#include <QWidget>

GuideSpotMarker::GuideSpotMarker(QWidget* widget, QWidget* container, GuideSpots& spots, Parts parts)
    : QObject(widget)
    , m_widget(widget)
    , m_container(container)
    , m_spots(&spots)
    , m_parts(std::move(parts))
{
    // Every link of the chain is watched, since moving any of them moves the widget within the
    // container.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        w->installEventFilter(this);
        if (w == container) {
            break;
        }
    }
    report();
}

GuideSpotMarker* GuideSpotMarker::mark(QWidget* widget, GuideSpot spot, QWidget* container, GuideSpots& spots)
{
    // The lambda reads the widget's rect at each report, so a resize shows in the reported spot.
    return new GuideSpotMarker(widget, container, spots, [widget, spot] {
        return GuideSpotMap { { spot, QRectF(widget->rect()) } };
    });
}

void GuideSpotMarker::report()
{
    // Either object may be destroyed first; QPointer turns it null and reporting stops.
    if (!m_container || !m_spots) {
        return;
    }
    // A widget at (20, 30) in the container with a part at (0, 0, 15, 15) reports (20, 30, 15,
    // 15).
    const QPointF origin = m_widget->mapTo(m_container, QPointF(0, 0));
    GuideSpotMap spots = m_parts();
    for (auto it = spots.begin(); it != spots.end(); ++it) {
        it.value().translate(origin);
    }
    m_spots->report(spots);
}

bool GuideSpotMarker::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        // The container's own position does not move anything inside it.
        if (!(watched == m_container && watched != m_widget && event->type() == QEvent::Move)) {
            report();
        }
        break;
    default:
        break;
    }
    // Events are only observed, never consumed.
    return QObject::eventFilter(watched, event);
}
