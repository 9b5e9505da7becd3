#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The mock provider page's power switch: the power symbol, crossed by a diagonal line while the
// row is on. The line grows from a flat sliver to its full slant as `struck` goes from 0 to 1.
namespace PowerIcon {

// White at 0.62, the symbol and its line alike.
[[nodiscard]] QColor colour();
void paint(QPainter& painter, const QRectF& frame, qreal struck);

} // namespace PowerIcon
