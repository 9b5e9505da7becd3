/*
 * Builds the globe as one path (the outline ellipse, a narrower meridian ellipse and the equator
 * line) and strokes it between save and restore, which leaves the caller's pen, brush and hints as
 * they were.
 */
#include "ui/SimpleGlobe.h"

#include <QPainter>
#include <QPen>

QPainterPath simpleGlobePath(const QRectF& rect, qreal lineWidth)
{
    QPainterPath path;
    path.addEllipse(rect);
    // Each side moves in by 27% of the width, so a rect 20 wide gives a meridian 9.2 wide.
    const qreal inset = rect.width() * 0.27;
    path.addEllipse(rect.adjusted(inset, 0, -inset, 0));
    const qreal middle = rect.center().y();
    path.moveTo(rect.left() + lineWidth * 0.5, middle);
    path.lineTo(rect.right() - lineWidth * 0.5, middle);
    return path;
}

void paintSimpleGlobe(QPainter& painter, const QRectF& rect, qreal lineWidth, const QColor& colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(simpleGlobePath(rect, lineWidth));
    painter.restore();
}
