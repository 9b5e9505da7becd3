/*
 * Scales four fixed design points into the rectangle and joins them as an open polyline.
 */
#include "ui/BoltShape.h"

#include <array>

namespace BoltShape {

QPainterPath path(const QRectF& rect)
{
    static constexpr std::array<QPointF, 4> points { QPointF(100, 0), QPointF(0, 166.66), QPointF(166.67, 166.66),
        QPointF(66.67, 333.33) };
    // The axes scale separately, so a box of other proportions stretches the bolt.
    const qreal sx = rect.width() / designBox.width();
    const qreal sy = rect.height() / designBox.height();
    QPainterPath bolt;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QPointF at(rect.left() + points[i].x() * sx, rect.top() + points[i].y() * sy);
        if (i == 0) {
            bolt.moveTo(at);
        } else {
            bolt.lineTo(at);
        }
    }
    return bolt;
}

} // namespace BoltShape
