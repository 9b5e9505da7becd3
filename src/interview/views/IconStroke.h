#pragma once

#include "interview/views/LineIcon.h"

#include <QPainterPath>
#include <QRectF>

// One part of a line icon scaled into a rectangle: a grid unit becomes min(width, height) / 24,
// and the grid's origin sits at the rectangle's top-left corner (a rectangle that is not square
// gets the picture at its top-left, not centred).
struct IconStroke
{
    LineIcon::Part part;

    [[nodiscard]] QPainterPath path(const QRectF& rect) const;
};
