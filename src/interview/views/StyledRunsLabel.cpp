/*
 * Lays out the runs' joined text with QTextLayout for sizing and again for every paint, marking
 * highlighted runs bold by character range. Sizing passes an invalid colour, so only the weight,
 * which is what changes widths, is set; painting adds the highlight colour or the theme's accent.
 * Heights come from wrapping at the given width, so sizing and painting wrap the text the same
 * way.
 */
#include "interview/views/StyledRunsLabel.h"

#include "ui/Theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {

// Wraps the layout's text at word boundaries into `width`; returns the height taken and, in
// `widest`, the width of the longest line.
qreal layOut(QTextLayout& layout, qreal width, qreal* widest = nullptr)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    qreal longest = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A width below 1 becomes 1, and breaking anywhere then splits a word that does not fit.
        line.setLineWidth(std::max<qreal>(width, 1));
        line.setPosition(QPointF(0, y));
        // Heights add up line by line, so y ends as the text's full height.
        y += line.height();
        longest = std::max(longest, line.naturalTextWidth());
    }
    layout.endLayout();
    if (widest) {
        *widest = longest;
    }
    return y;
}

} // namespace

StyledRunsLabel::StyledRunsLabel(QList<Run> runs, Colour highlight, QWidget* parent)
    : QWidget(parent)
    , m_runs(std::move(runs))
    , m_highlight(std::move(highlight))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The accessible name is the plain joined text, set once here.
    setAccessibleName(text());
}

QString StyledRunsLabel::text() const
{
    QString whole;
    for (const Run& run : m_runs) {
        whole += run.text;
    }
    return whole;
}

void StyledRunsLabel::prepare(QTextLayout& layout, const QColor& highlight) const
{
    QList<QTextLayout::FormatRange> formats;
    // Ranges count characters across runs: for "ab" then a highlighted "CD", the range starts at 2
    // with length 2.
    int start = 0;
    for (const Run& run : m_runs) {
        const auto length = static_cast<int>(run.text.size());
        if (run.highlighted) {
            QTextCharFormat format;
            format.setFontWeight(QFont::Bold);
            // Sizing passes an invalid colour, which leaves the colour alone.
            if (highlight.isValid()) {
                format.setForeground(highlight);
            }
            formats.append({ start, length, format });
        }
        start += length;
    }
    layout.setFormats(formats);
}

int StyledRunsLabel::lineCount() const
{
    QTextLayout layout(text(), font());
    prepare(layout, QColor());
    // Laid out at the widget's current width.
    layOut(layout, width());
    return layout.lineCount();
}

QSize StyledRunsLabel::sizeHint() const
{
    // As wide as the text on one line (it wraps when given less).
    QTextLayout layout(text(), font());
    prepare(layout, QColor());
    qreal widest = 0;
    // With no real width limit, widest is the longest line's natural width.
    layOut(layout, QWIDGETSIZE_MAX, &widest);
    const int w = static_cast<int>(std::ceil(widest));
    // Empty text gives w 0; height is asked for at width 1 at least.
    return { w, heightForWidth(std::max(w, 1)) };
}

QSize StyledRunsLabel::minimumSizeHint() const
{
    // Zero width lets it wrap as narrow as needed; the height is at least one line of the font.
    return { 0, static_cast<int>(std::ceil(QFontMetricsF(font()).height())) };
}

int StyledRunsLabel::heightForWidth(int width) const
{
    QTextLayout layout(text(), font());
    prepare(layout, QColor());
    return static_cast<int>(std::ceil(layOut(layout, width)));
}

void StyledRunsLabel::paintEvent(QPaintEvent*)
{
    QTextLayout layout(text(), font());
    // A given highlight is asked for its colour with this widget; otherwise the theme's accent.
    prepare(layout, m_highlight ? m_highlight(this) : Theme::accent(this));
    layOut(layout, width());
    QPainter p(this);
    // The pen colours every run that is not highlighted.
    p.setPen(Theme::secondary(this));
    layout.draw(&p, QPointF(0, 0));
}

void StyledRunsLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        // A new font changes every size, so the layout is told to ask again.
        updateGeometry();
    }
    QWidget::changeEvent(event);
}
