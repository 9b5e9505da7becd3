/*
 * Draws plain text line by line, taking the lines from wrapToLines, so the size hints,
 * heightForWidth and painting all agree on the same wrapping. The height is the line count times
 * the line pitch, the font's line spacing rounded up. Setters that change the text or the line
 * limit, and any font change, call updateGeometry so that layouts ask for a new height.
 */
#include "ui/PlainLabel.h"

#include "ui/ElideToLines.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

#include <cmath>

PlainLabel::PlainLabel(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets layouts give wrapped text the height it needs at the width they chose.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text);
}

void PlainLabel::setText(const QString& text)
{
    if (text == m_text) {
        return;
    }
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void PlainLabel::setTextStyle(qreal pixelSize, QFont::Weight weight)
{
    setFont(Theme::font(pixelSize, weight));
}

void PlainLabel::setInk(const Ink& ink)
{
    if (ink == m_ink) {
        return;
    }
    m_ink = ink;
    update();
}

void PlainLabel::setMaxLines(int lines)
{
    if (lines == m_maxLines) {
        return;
    }
    // A negative limit becomes 0, which means no limit.
    m_maxLines = std::max(lines, 0);
    updateGeometry();
    update();
}

void PlainLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    // An alignment without a horizontal or vertical part gets the default for that axis, so
    // paintEvent always has one of each.
    if (!(m_alignment & Qt::AlignHorizontal_Mask)) {
        m_alignment |= Qt::AlignLeading;
    }
    if (!(m_alignment & Qt::AlignVertical_Mask)) {
        m_alignment |= Qt::AlignVCenter;
    }
    update();
}

QStringList PlainLabel::shownLines() const
{
    return wrapToLines(m_text, font(), width(), m_maxLines);
}

int PlainLabel::linePitch() const
{
    return static_cast<int>(std::ceil(QFontMetricsF(font()).lineSpacing()));
}

QSize PlainLabel::sizeHint() const
{
    // As wide as the text on one line (it wraps when given less), as high as it then needs.
    const QStringList natural = m_text.split(QLatin1Char('\n'));
    qreal widest = 0;
    for (const QString& line : natural) {
        widest = std::max(widest, naturalWidth(line, font()));
    }
    const int w = static_cast<int>(std::ceil(widest));
    return { w, heightForWidth(std::max(w, 1)) };
}

QSize PlainLabel::minimumSizeHint() const
{
    // Free to shrink sideways: the text wraps or is cut instead.
    return { 0, m_text.isEmpty() ? 0 : linePitch() };
}

int PlainLabel::heightForWidth(int width) const
{
    const auto lines = wrapToLines(m_text, font(), width, m_maxLines);
    return static_cast<int>(lines.size()) * linePitch();
}

void PlainLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(m_ink.resolve(this));
    p.setFont(font());
    const int pitch = linePitch();
    const QStringList lines = shownLines();
    const int block = static_cast<int>(lines.size()) * pitch;
    qreal y = 0;
    if (m_alignment & Qt::AlignVCenter) {
        // Integer division; a block taller than the label starts at the top and is cut at the
        // bottom.
        y = std::max(0, (height() - block) / 2);
    } else if (m_alignment & Qt::AlignBottom) {
        y = std::max(0, height() - block);
    }
    // visualAlignment turns leading and trailing into left or right for the layout direction.
    const Qt::Alignment horizontal = QStyle::visualAlignment(layoutDirection(), m_alignment & Qt::AlignHorizontal_Mask);
    for (const QString& line : lines) {
        const QRectF box(0, y, width(), pitch);
        p.drawText(box, static_cast<int>(horizontal | Qt::AlignVCenter | Qt::TextSingleLine), line);
        y += pitch;
    }
}

void PlainLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        // A new font changes widths and line pitch, so the layout must ask for the size again.
        updateGeometry();
    }
    QWidget::changeEvent(event);
}
