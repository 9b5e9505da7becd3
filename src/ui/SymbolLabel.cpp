/*
 * Holds a glyph name, point size, weight, ink and optional frame. Each setter repaints. The
 * setters that can change the size also call updateGeometry, so that layouts ask sizeHint again.
 */
#include "ui/SymbolLabel.h"

#include <QPainter>

#include <cmath>

SymbolLabel::SymbolLabel(const QString& name, qreal pointSize, Symbols::Weight weight, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_pointSize(pointSize)
    , m_weight(weight)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolLabel::setSymbol(const QString& name)
{
    // An unchanged name returns early, so repeated calls cause no relayout or repaint.
    if (name == m_name) {
        return;
    }
    m_name = name;
    updateGeometry();
    update();
}

void SymbolLabel::setPointSize(qreal pointSize)
{
    m_pointSize = pointSize;
    updateGeometry();
    update();
}

void SymbolLabel::setWeight(Symbols::Weight weight)
{
    m_weight = weight;
    update();
}

void SymbolLabel::setInk(const Ink& ink)
{
    if (ink == m_ink) {
        return;
    }
    m_ink = ink;
    update();
}

void SymbolLabel::setFrame(const QSize& frame)
{
    m_frame = frame;
    updateGeometry();
    update();
}

QSize SymbolLabel::sizeHint() const
{
    // A set frame wins outright. Otherwise an empty name reserves a square of pointSize, and a
    // glyph's size is rounded up, so a glyph 15.2 wide gets 16 and is not clipped.
    if (!m_frame.isEmpty()) {
        return m_frame;
    }
    const QSizeF glyph = m_name.isEmpty() ? QSizeF(m_pointSize, m_pointSize) : Symbols::size(m_name, m_pointSize);
    return { static_cast<int>(std::ceil(glyph.width())), static_cast<int>(std::ceil(glyph.height())) };
}

void SymbolLabel::paintEvent(QPaintEvent*)
{
    if (m_name.isEmpty()) {
        return;
    }
    QPainter p(this);
    Symbols::paint(p, m_name, QRectF(rect()), m_pointSize, m_ink.resolve(this), m_weight);
}
