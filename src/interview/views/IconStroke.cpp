/*
 * Maps a part's 24-unit outline into the rectangle: it scales by the shorter side over 24, then
 * offsets to the top-left corner.
 */
#include "interview/views/IconStroke.h"

#include <QTransform>

#include <algorithm>

QPainterPath IconStroke::path(const QRectF& rect) const
{
    const qreal scale = std::min(rect.width(), rect.height()) / 24.0;
    QTransform transform;
    transform.translate(rect.left(), rect.top());
    transform.scale(scale, scale);
    return transform.map(part.outline());
}
