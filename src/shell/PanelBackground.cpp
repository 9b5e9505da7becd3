#include "shell/PanelBackground.h"

#include "ui/Theme.h"

#include <QPainter>

PanelBackground::PanelBackground(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("panel.background"));
}

void PanelBackground::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF sheet = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = Theme::continuousRect(sheet, cornerRadius);
    painter.fillPath(shape, palette().color(QPalette::Window));
    // A hairline edge keeps the sheet apart from a window of the same colour behind it.
    painter.setPen(QPen(Theme::faded(Theme::primary(this), 0.18), 1.0));
    painter.drawPath(shape);
}
