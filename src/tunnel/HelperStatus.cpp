/*
 * Splits the helper's status text into word, mode and detail with a reader that skips runs of
 * spaces, and combines that parse with the private files so the control API secret is handed out
 * only while the status reads running.
 */
#include "tunnel/HelperStatus.h"

#include "platform/PrivateFile.h"
#include "tunnel/HelperPaths.h"

namespace {

// The next run of characters other than a space, starting at `at`; moves `at` past it.
std::optional<QString> nextField(const QString& text, qsizetype& at)
{
    // Runs of spaces are skipped, so "running  smart x" still yields the word "running" and the
    // mode "smart".
    while (at < text.size() && text.at(at) == QLatin1Char(' ')) {
        ++at;
    }
    if (at >= text.size()) {
        return std::nullopt;
    }
    const qsizetype start = at;
    while (at < text.size() && text.at(at) != QLatin1Char(' ')) {
        ++at;
    }
    return text.mid(start, at - start);
}

} // namespace

HelperStatus HelperStatus::parse(const QString& text)
{
    HelperStatus status;
    qsizetype at = 0;
    status.word = nextField(text, at).value_or(QString());
    status.mode = nextField(text, at);
    // The third field is everything after the one space that ends the mode.
    if (status.mode && at < text.size()) {
        status.detail = text.mid(at + 1);
    }
    return status;
}

bool HelperStatus::runningIn(RouteMode mode) const
{
    return word == QLatin1String("running") && this->mode == rawValue(mode);
}

QString HelperStatus::errorMessage() const
{
    if (!detail) {
        return QStringLiteral("sing-box stopped");
    }
    return detail->trimmed();
}

std::optional<QString> HelperStatus::controlAPISecret(const HelperPaths& paths)
{
    const std::optional<QByteArray> status = PrivateFile::read(paths.status());
    if (!status || !parse(QString::fromUtf8(*status)).isRunning()) {
        return std::nullopt;
    }
    const std::optional<QByteArray> secret = PrivateFile::read(paths.secret());
    if (!secret) {
        return std::nullopt;
    }
    return QString::fromUtf8(*secret).trimmed();
}
