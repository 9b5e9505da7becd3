/*
 * Shows a stage's mark. The widget paints a check or an empty circle itself; for a running stage
 * it paints nothing and shows a child spinner, spinning only then. setMark changes the mark and
 * asks for a repaint when it differs.
 */
#include "pages/StageIcon.h"

#include "ui/Spinner.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QPainter>

StageIcon::StageIcon(QWidget* parent)
    : QWidget(parent)
    , m_spinner(new Spinner(12, this))
{
    // The 12-pixel spinner at (1, 1) sits centred in the 14 × 14 box: (14 − 12) / 2 = 1.
    setFixedSize(14, 14);
    m_spinner->move(1, 1);
    m_spinner->hide();
}

void StageIcon::setMark(Mark mark)
{
    // Setting the same mark again does nothing, so repeated refreshes cause no repaint or spinner
    // calls.
    if (mark == m_mark) {
        return;
    }
    m_mark = mark;
    m_spinner->setVisible(mark == Mark::running);
    m_spinner->setSpinning(mark == Mark::running);
    update();
}

void StageIcon::paintEvent(QPaintEvent*)
{
    // The spinner child draws the running mark, so nothing is painted beneath it.
    if (m_mark == Mark::running) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    if (m_mark == Mark::done) {
        // The check is a hole in the glyph: a white disc behind it makes it white.
        const QSizeF glyph = Symbols::size(QStringLiteral("checkmark.circle.fill"), 12);
        const QRectF disc(box.center() - QPointF(glyph.width(), glyph.height()) / 2, glyph);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        // Inset by 1.5 on each side so the white stays inside the glyph's edge and doesn't show
        // around it.
        painter.drawEllipse(disc.adjusted(1.5, 1.5, -1.5, -1.5));
        Symbols::paint(painter, QStringLiteral("checkmark.circle.fill"), box, 12, Theme::accent(this));
    } else {
        // The tertiary label colour: the primary at a quarter.
        Symbols::paint(painter, QStringLiteral("circle"), box, 12, Theme::faded(Theme::primary(this), 0.26));
    }
}
