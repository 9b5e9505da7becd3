#include "pages/PowerIcon.h"

#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QPainter>

#include <algorithm>

QColor PowerIcon::colour()
{
    return QColor::fromRgbF(1, 1, 1, 0.62f);
}

void PowerIcon::paint(QPainter& painter, const QRectF& frame, qreal struck)
{
    // The glyph grid is 1.15 times the point size: this point size fills the frame.
    const qreal side = std::min(frame.width(), frame.height());
    Symbols::paint(painter, QStringLiteral("power"), frame, side / 1.15, colour(), Symbols::Weight::Medium);
    if (struck <= 0) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(frame.center());
    // Slanted first, then stretched along the screen's vertical axis.
    painter.scale(1, 0.01 + (1.25 - 0.01) * struck);
    painter.rotate(-45);
    QColor line = colour();
    line.setAlphaF(line.alphaF() * std::clamp(struck, 0.0, 1.0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(line);
    const qreal width = 1.8;
    painter.drawRoundedRect(QRectF(-width / 2, -frame.height() / 2, width, frame.height()), width / 2, width / 2);
    painter.restore();
}
