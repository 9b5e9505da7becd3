/*
 * Turns the installer's progress text into a reading: exactly "done", a "failed:" prefix with its
 * reason, or a step whose number is the whole decimal before the first slash. Any other text stays
 * none. The helpers are strict, so stray server text falls to none rather than to a wrong step.
 */
#include "builder/InstallProgress.h"

namespace {

// An ordinary whole decimal number: an optional sign, then one or more digits, nothing else and
// no overflow.
std::optional<qint64> wholeNumber(QStringView text)
{
    // A lone sign has no digits; the loop below allows a sign only as the first character.
    if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))) {
        if (text.size() == 1) {
            return std::nullopt;
        }
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool sign = i == 0 && (c == QLatin1Char('+') || c == QLatin1Char('-'));
        if (!sign && (c < QLatin1Char('0') || c > QLatin1Char('9'))) {
            return std::nullopt;
        }
    }
    // toLongLong still refuses an empty text and a value past 64 bits, so "9223372036854775808"
    // gives none.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

QString trimSpacesAndTabs(QStringView text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (from < to && blank(text.at(from))) {
        ++from;
    }
    while (to > from && blank(text.at(to - 1))) {
        --to;
    }
    return text.mid(from, to - from).toString();
}

} // namespace

InstallProgress InstallProgress::parse(const QString& output)
{
    const QString text = output.trimmed();
    InstallProgress progress;
    if (text == QLatin1String("done")) {
        progress.kind = Kind::done;
        return progress;
    }
    static const QString failedPrefix = QStringLiteral("failed:");
    if (text.startsWith(failedPrefix)) {
        progress.kind = Kind::failed;
        // The reason may be empty, as for "failed:" alone.
        progress.reason = trimSpacesAndTabs(QStringView(text).mid(failedPrefix.size()));
        return progress;
    }
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    if (slash < 0) {
        return progress;
    }
    // "3/7 Copying" gives step 3; "x/7", "/7" and "3 /7" stay none.
    const std::optional<qint64> step = wholeNumber(QStringView(text).left(slash));
    if (!step) {
        return progress;
    }
    progress.kind = Kind::step;
    progress.step = *step;
    // A space before the slash would have failed the step number, so the label always begins after
    // the slash: "3/7 Copying" gives "Copying", "3/7" leaves it unset.
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    if (space >= 0) {
        progress.label = text.mid(space + 1);
    }
    return progress;
}
