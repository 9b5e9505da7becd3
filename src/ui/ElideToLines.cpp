/*
 * Wraps text with QTextLayout, then turns each laid-out line back into a string. When there are
 * more lines than the limit, the last shown line is rebuilt from all the remaining text and elided
 * with QFontMetricsF. naturalWidth() lays text out the same way, without wrapping.
 */
#include "ui/ElideToLines.h"

#include <QFontMetricsF>
#include <QTextLayout>

QStringList wrapToLines(const QString& text, const QFont& font, qreal width, int maxLines)
{
    if (text.isEmpty()) {
        return {};
    }
    QString prepared = text;
    // QTextLayout breaks lines at QChar::LineSeparator, not at a newline.
    prepared.replace(QLatin1Char('\n'), QChar::LineSeparator);

    QTextLayout layout(prepared, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QTextLine> lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // At least one pixel, so a zero or negative width still yields lines.
        line.setLineWidth(std::max<qreal>(width, 1.0));
        lines.append(line);
    }
    layout.endLayout();

    const auto lineText = [&prepared](const QTextLine& line) {
        QString part = prepared.mid(line.textStart(), line.textLength());
        part.remove(QChar::LineSeparator);
        while (part.endsWith(QLatin1Char(' '))) {
            part.chop(1);
        }
        return part;
    };

    QStringList out;
    // Example: four lines with maxLines 2 show the first line as laid out and a second line
    // carrying lines two to four.
    const bool cut = maxLines > 0 && lines.size() > maxLines;
    const qsizetype shown = cut ? maxLines : lines.size();
    for (qsizetype i = 0; i < shown; ++i) {
        if (cut && i == shown - 1) {
            // The last line takes everything that is left and gives up its end to the ellipsis.
            QString rest = prepared.mid(lines.at(i).textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            QString elided = QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
            const QChar ellipsis(0x2026);
            // When the rest fits, elidedText returns it whole; appending the ellipsis and eliding
            // again trims it to fit, and the last append covers a result that still lacks one.
            if (!elided.endsWith(ellipsis)) {
                // elidedText keeps a text that fits; this one was cut, so it says so.
                elided = QFontMetricsF(font).elidedText(rest + QString(ellipsis), Qt::ElideRight, width);
                if (!elided.endsWith(ellipsis)) {
                    elided += ellipsis;
                }
            }
            out.append(elided);
        } else {
            out.append(lineText(lines.at(i)));
        }
    }
    return out;
}

QString elideToLines(const QString& text, const QFont& font, qreal width, int maxLines)
{
    return wrapToLines(text, font, width, maxLines).join(QLatin1Char('\n'));
}

qreal naturalWidth(const QString& text, const QFont& font)
{
    if (text.isEmpty()) {
        return 0;
    }
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // A huge width with NoWrap keeps everything on one line.
    line.setLineWidth(1e6);
    layout.endLayout();
    return line.naturalTextWidth();
}
