/*
 * Paints a one-pixel line at the top of its contents rectangle in the primary colour, faded to 16%
 * on dark palettes and 12% on light ones.
 */
#include "ui/Divider.h"

#include "ui/Theme.h"

#include <QPainter>

Divider::Divider(QMargins margins, QWidget* parent)
    : QWidget(parent)
{
    setContentsMargins(margins);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is fixed to the line plus the vertical margins, e.g. 0 + 1 + 0 = 1 by default.
    setFixedHeight(margins.top() + 1 + margins.bottom());
}

QSize Divider::sizeHint() const
{
    const QMargins m = contentsMargins();
    return { m.left() + m.right() + 1, m.top() + 1 + m.bottom() };
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect line = contentsRect();
    p.fillRect(QRect(line.left(), line.top(), line.width(), 1),
        Theme::faded(Theme::primary(palette(), QPalette::Active), Theme::isDark(palette()) ? 0.16 : 0.12));
}
