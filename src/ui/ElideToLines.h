#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// The lines `text` takes when wrapped at word boundaries (or anywhere, for a word longer than a
// line) into `width` pixels, at most `maxLines` of them: when more would be needed, the last line
// shown ends in "…". A `maxLines` of 0 keeps every line. Line breaks in the text are kept.
[[nodiscard]] QStringList wrapToLines(const QString& text, const QFont& font, qreal width, int maxLines);

// The same, as one text with a line break between the lines.
[[nodiscard]] QString elideToLines(const QString& text, const QFont& font, qreal width, int maxLines = 2);

// The width `text` takes on one line as the wrapping above measures it, which can differ from
// the font's plain advance by a fraction of a pixel; a width of at least this keeps the line whole.
[[nodiscard]] qreal naturalWidth(const QString& text, const QFont& font);
