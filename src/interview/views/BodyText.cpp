/*
 * Shows text with "**"-marked bold runs, wrapped to the widget's width with extra spacing between
 * lines. The constructor splits the marked text into runs once. Every size query and every paint
 * builds a fresh QTextLayout from the joined text, then prepare() puts bold formats over the runs'
 * offsets and layOut() breaks the lines and adds up their height. Height-for-width is switched on,
 * so a layout can give the widget the height its wrapped lines need.
 */
#include "interview/views/BodyText.h"

#include "ui/Theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {

const QString marker = QStringLiteral("**");

void append(QList<BodyText::Run>& runs, const QString& text, bool bold)
{
    if (!text.isEmpty()) {
        runs.append({ text, bold });
    }
}

} // namespace

BodyText::BodyText(const QString& marked, qreal lineSpacing, QWidget* parent)
    : QWidget(parent)
    , m_runs(runs(marked))
    , m_lineSpacing(lineSpacing)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFont(Theme::font(12));
    setAccessibleName(text());
}

// Example: "a **b** c" gives "a " plain, "b" bold and " c" plain. A "**" with no closing pair
// stays in the text as written. Empty runs are dropped, so "****" gives no runs at all.
QList<BodyText::Run> BodyText::runs(const QString& marked)
{
    QList<Run> runs;
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = marked.indexOf(marker, from);
        const qsizetype close = open < 0 ? -1 : marked.indexOf(marker, open + marker.size());
        if (close < 0) {
            append(runs, marked.mid(from), false);
            break;
        }
        append(runs, marked.mid(from, open - from), false);
        append(runs, marked.mid(open + marker.size(), close - open - marker.size()), true);
        from = close + marker.size();
    }
    return runs;
}

QString BodyText::text() const
{
    QString whole;
    for (const Run& run : m_runs) {
        whole += run.text;
    }
    return whole;
}

void BodyText::prepare(QTextLayout& layout) const
{
    QList<QTextLayout::FormatRange> formats;
    // Offsets follow the same run order as text(), so each format covers exactly its own run.
    int start = 0;
    for (const Run& run : m_runs) {
        const auto length = static_cast<int>(run.text.size());
        if (run.highlighted) {
            QTextCharFormat format;
            format.setFontWeight(QFont::Bold);
            formats.append({ start, length, format });
        }
        start += length;
    }
    layout.setFormats(formats);
}

qreal BodyText::layOut(QTextLayout& layout, qreal width, qreal* widest) const
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    qreal longest = 0;
    bool first = true;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        if (!first) {
            y += m_lineSpacing;
        }
        first = false;
        // At least 1 wide, so a widget of zero width still lays out, one narrow line after
        // another.
        line.setLineWidth(std::max<qreal>(width, 1));
        line.setPosition(QPointF(0, y));
        y += line.height();
        longest = std::max(longest, line.naturalTextWidth());
    }
    layout.endLayout();
    if (widest) {
        *widest = longest;
    }
    return y;
}

int BodyText::lineCount() const
{
    QTextLayout layout(text(), font());
    prepare(layout);
    layOut(layout, width());
    return layout.lineCount();
}

QSize BodyText::sizeHint() const
{
    QTextLayout layout(text(), font());
    prepare(layout);
    qreal widest = 0;
    // Laid out without a width limit, the widest line is the text's natural width; the height is
    // then taken for that width.
    layOut(layout, QWIDGETSIZE_MAX, &widest);
    const int w = static_cast<int>(std::ceil(widest));
    return { w, heightForWidth(std::max(w, 1)) };
}

QSize BodyText::minimumSizeHint() const
{
    // The minimum is one line of the font high and no width, so the widget can shrink and wrap.
    return { 0, static_cast<int>(std::ceil(QFontMetricsF(font()).height())) };
}

int BodyText::heightForWidth(int width) const
{
    QTextLayout layout(text(), font());
    prepare(layout);
    return static_cast<int>(std::ceil(layOut(layout, width)));
}

void BodyText::paintEvent(QPaintEvent*)
{
    QTextLayout layout(text(), font());
    prepare(layout);
    layOut(layout, width());
    QPainter p(this);
    p.setPen(Theme::secondary(this));
    layout.draw(&p, QPointF(0, 0));
}

void BodyText::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        // The layout is measured with font(), so a font change makes the size hints stale.
        updateGeometry();
    }
    QWidget::changeEvent(event);
}
