#pragma once

#include <QPainterPath>
#include <QRectF>

// The check mark of a selection mark: down from the left to its lowest point at 38 % of the
// width, then up to the top right.
namespace Tick {

[[nodiscard]] QPainterPath path(const QRectF& rect);

} // namespace Tick
