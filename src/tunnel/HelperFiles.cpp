#include "tunnel/HelperFiles.h"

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

} // namespace

namespace HelperFiles {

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
    return false;
}

} // namespace HelperFiles
