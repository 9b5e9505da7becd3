/*
 * Builds the folders the application and its helper use, from the XDG locations, an environment
 * override or fixed system paths, and makes a folder private to its owner. A new folder is created
 * with mode 0700; lstat then checks that it is a real folder owned by the effective user, and a
 * looser mode is tightened to 0700.
 */
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace Paths {

QString stateDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Skerrow");
}

QString helperDir()
{
    // An unset and an empty SKERROW_HELPER_DIR both fall through to the fixed system folder.
    const QByteArray override = qgetenv("SKERROW_HELPER_DIR");
    if (!override.isEmpty()) {
        return QString::fromLocal8Bit(override);
    }
    return QStringLiteral("/var/lib/skerrow");
}

QString legacyHelperDir()
{
    return QStringLiteral("/var/lib/skerrow-legacy-tunnel");
}

QString legacyStateDir()
{
    return stateDir() + QStringLiteral("/legacy-tunnel");
}

QString configDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Skerrow");
}

bool makePrivateDir(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    QFileInfo info(path);
    if (!info.exists()) {
        // Parents get default modes; only the folder itself must be private. Creating it with
        // mkdir(0700) leaves no moment in which it is open to others.
        const QString parent = info.absolutePath();
        if (!QDir().mkpath(parent)) {
            return false;
        }
        // EEXIST is accepted because another process may create the folder between exists() and
        // mkdir; the lstat below then decides whether it can be used.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    struct stat st
    {
    };
    // lstat does not follow a final symlink, so a link to a folder fails S_ISDIR; a folder owned
    // by anyone but the effective user fails as well.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        return false;
    }
    // 07777 keeps the permission, setuid, setgid and sticky bits: a 0755 folder gives 0755 != 0700
    // and is chmodded, while one that is exactly 0700 is left as it is.
    if ((st.st_mode & 07777) != 0700) {
        return ::chmod(native.constData(), 0700) == 0;
    }
    return true;
}

} // namespace Paths
