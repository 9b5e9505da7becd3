#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

// The lightning bolt of the "Fastest" badge and of the interview's diagrams: an open line of
// three strokes, from the upper right down to the middle left, across to the middle right and
// down to the lower left. It is meant to be stroked; its ends stay open.
namespace BoltShape {

// The box the bolt's points are given in.
inline constexpr QSizeF designBox { 166.67, 333.33 };

// The bolt scaled from its design box into `rect`.
[[nodiscard]] QPainterPath path(const QRectF& rect);

} // namespace BoltShape
