#include "tunnel/HelperFiles.h"

#include <QDir>
#include <QFile>

#include <optional>

namespace {

std::optional<QByteArray> readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

// Whether two open files hold the same bytes, read a piece at a time: an engine is tens of
// megabytes.
bool sameContent(QFile& first, QFile& second)
{
    if (first.size() != second.size()) {
        return false;
    }
    constexpr qint64 piece = 1 << 20;
    while (true) {
        const QByteArray left = first.read(piece);
        const QByteArray right = second.read(piece);
        if (left != right) {
            return false;
        }
        if (left.isEmpty()) {
            return first.atEnd() && second.atEnd();
        }
    }
}

} // namespace

namespace HelperFiles {

QString engine(const QString& resources)
{
    return QDir::cleanPath(resources + QStringLiteral("/../../libexec/skerrow/") + engineName);
}

bool outdated(const QString& resources, const QString& installedBin)
{
    QList<QByteArray> shipped;
    for (const QString& name : compared) {
        const auto bytes = readAll(resources + QLatin1Char('/') + name);
        if (!bytes) {
            return false;
        }
        shipped.append(*bytes);
    }
    for (qsizetype i = 0; i < compared.size(); ++i) {
        const auto installed = readAll(installedBin + QLatin1Char('/') + compared.at(i));
        if (!installed || *installed != shipped.at(i)) {
            return true;
        }
    }
    QFile shippedEngine(engine(resources));
    if (!shippedEngine.open(QIODevice::ReadOnly)) {
        return false;
    }
    QFile installedEngine(installedBin + QLatin1Char('/') + engineName);
    return !installedEngine.open(QIODevice::ReadOnly) || !sameContent(shippedEngine, installedEngine);
}

} // namespace HelperFiles
