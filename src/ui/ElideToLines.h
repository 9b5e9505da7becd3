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
