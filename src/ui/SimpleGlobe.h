#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;

// The drawn globe glyph of the "All Traffic" route: an outline, one meridian and the equator.
// The equator stops half a line width inside the outline at each end.
[[nodiscard]] QPainterPath simpleGlobePath(const QRectF& rect, qreal lineWidth);

// Strokes the globe for `rect` with a line `lineWidth` wide, round caps and mitred joins.
void paintSimpleGlobe(QPainter& painter, const QRectF& rect, qreal lineWidth, const QColor& colour);
