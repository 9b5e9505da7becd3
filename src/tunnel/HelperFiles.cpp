#include "tunnel/HelperFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A digest file's exact size: 64 hex digits and a newline.
constexpr qsizetype digestFileSize = 65;

std::optional<QByteArray> readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

// The digest a digest file holds, or none when it is missing, unreadable or not exactly of the
// form. No more than one byte past the form is read, and only from a regular file: a pipe in its
// place would otherwise hold the launch up for good.
std::optional<QByteArray> readDigest(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st
    {
    };
    constexpr qsizetype capacity = digestFileSize + 1;
    char bytes[capacity];
    qsizetype size = 0;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    while (ok && size < capacity) {
        const ssize_t n = ::read(fd, bytes + size, static_cast<size_t>(capacity - size));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n >= 0;
        if (n <= 0) {
            break;
        }
        size += n;
    }
    ::close(fd);
    if (!ok || size != digestFileSize || bytes[digestFileSize - 1] != '\n') {
        return std::nullopt;
    }
    const QByteArray digest(bytes, digestFileSize - 1);
    const bool lowerHex = std::all_of(
        digest.begin(), digest.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    if (!lowerHex) {
        return std::nullopt;
    }
    return digest;
}

} // namespace

namespace HelperFiles {

QString engine(const QString& resources)
{
    return QDir::cleanPath(resources + QStringLiteral("/../../libexec/skerrow/") + engineName);
}

QString engineDigest(const QString& resources)
{
    return QDir::cleanPath(resources + QStringLiteral("/../../libexec/skerrow/") + engineDigestName);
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
    // A digest left beside an engine that is gone describes nothing the install would put in.
    if (!QFileInfo(engine(resources)).isFile()) {
        return false;
    }
    const auto shippedEngine = readDigest(engineDigest(resources));
    if (!shippedEngine) {
        return false;
    }
    return readDigest(installedBin + QLatin1Char('/') + engineDigestName) != shippedEngine;
}

} // namespace HelperFiles
