#include "handoff/views/QRCodeTile.h"

#include "ui/Theme.h"

#include <QPainter>

QRCodeTile::QRCodeTile(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QRCodeTile::setImage(const QImage& image)
{
    m_image = image;
    update();
}

QRect QRCodeTile::codeRect()
{
    return { margin, margin, side, side };
}

QSize QRCodeTile::sizeHint() const
{
    return { side + 2 * margin, side + 2 * margin };
}

void QRCodeTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // White in the dark appearance too: a code needs its light modules light.
    p.setBrush(Qt::white);
    p.drawPath(Theme::continuousRect(QRectF(rect()), 10));
    if (m_image.isNull()) {
        return;
    }
    // Nearest-neighbour scaling: a smoothed edge between modules is a grey a camera may misread.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.drawImage(codeRect(), m_image);
}
