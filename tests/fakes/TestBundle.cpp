/*
 * make() builds a small bundle, and snapshot() describes any tree so that a test can compare a
 * source with its copy. make() writes each entry through writeFile and stops at the first step
 * that fails. snapshot() walks every entry, hidden ones included, without following links.
 */
#include "fakes/TestBundle.h"

#include "platform/Bundle.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>
#include <unistd.h>

namespace TestBundle {

namespace {

bool writeFile(const QString& path, const QByteArray& bytes, mode_t mode)
{
    // The result is not checked: a parent that cannot be made shows up as the open below failing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        return false;
    }
    file.close();
    // chmod after the write sets the exact mode; a mode given at creation would be cut down by the
    // umask.
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace

bool make(const QString& dir, const Identity& identity)
{
    QJsonObject json { { QStringLiteral("applicationId"), identity.applicationId },
        { QStringLiteral("version"), identity.version }, { QStringLiteral("productName"), QStringLiteral("Skerrow") } };
    if (identity.buildNumber) {
        json.insert(QStringLiteral("buildNumber"), *identity.buildNumber);
    }
    const QByteArray program = "#!/bin/sh\necho " + identity.marker.toUtf8() + "\n";
    // symlink fails when the link already exists, so make() on a folder that already holds a
    // bundle returns false.
    return writeFile(Bundle::program(dir), program, 0755)
        && writeFile(Bundle::identityFile(dir), QJsonDocument(json).toJson(), 0644)
        && writeFile(dir + QStringLiteral("/lib/libskerrow.so.1"), "library " + identity.marker.toUtf8(), 0644)
        && ::symlink("libskerrow.so.1", QFile::encodeName(dir + QStringLiteral("/lib/libskerrow.so")).constData()) == 0
        && writeFile(dir + QStringLiteral("/share/skerrow/private.txt"), "only the owner", 0600)
        && QDir().mkpath(dir + QStringLiteral("/share/skerrow/empty"));
}

QMap<QString, QString> snapshot(const QString& dir)
{
    QMap<QString, QString> entries;
    QDirIterator it(
        dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st
        {
        };
        // lstat describes a link itself rather than its target; an entry gone between listing and
        // lstat is left out.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            continue;
        }
        // Permission bits in octal, so mode 0755 gives "755 ".
        QString description = QString::number(st.st_mode & 07777, 8) + QLatin1Char(' ');
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t size = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
            // readlink does not end the buffer with a NUL, so its size is passed; a failed
            // readlink leaves the target empty, and the mode prefix is dropped for links.
            description = QStringLiteral("link -> ") + QString::fromLocal8Bit(target, size < 0 ? 0 : qsizetype(size));
        } else if (S_ISDIR(st.st_mode)) {
            description += QStringLiteral("folder");
        } else {
            QFile file(path);
            // Base64 keeps any byte of the content comparable as text.
            description += file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().toBase64())
                                                          : QStringLiteral("<unreadable>");
        }
        // Keyed by path relative to `dir`, such as "lib/libskerrow.so", so trees in different
        // places compare equal.
        entries.insert(QDir(dir).relativeFilePath(path), description);
    }
    return entries;
}

} // namespace TestBundle
