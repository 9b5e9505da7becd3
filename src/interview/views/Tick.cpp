/*
 * Traces the tick as two straight strokes scaled to any rect, with both ends inset 5 % of the
 * width from its sides.
 */
#include "interview/views/Tick.h"

namespace Tick {

QPainterPath path(const QRectF& rect)
{
    const qreal w = rect.width();
    const qreal h = rect.height();
    QPainterPath path;
    path.moveTo(rect.left() + 0.05 * w, rect.top() + 0.55 * h);
    path.lineTo(rect.left() + 0.38 * w, rect.top() + 0.85 * h);
    path.lineTo(rect.left() + w - 0.05 * w, rect.top() + 0.15 * h);
    return path;
}

} // namespace Tick
