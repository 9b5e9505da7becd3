/*
 * Reads a path's owner and permission bits with lstat, so a link is described as itself and not as
 * its target.
 */
#include "support/FileMode.h"

#include <QFile>

#include <pwd.h>
#include <sys/stat.h>

FileMode FileMode::of(const QString& path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return { QStringLiteral("<missing>"), 0, false };
    }
    const passwd* pw = ::getpwuid(st.st_uid);
    // With no account for the uid, the owner becomes its number; the mask keeps the special bits
    // as well as the permission bits.
    return { pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(st.st_uid), st.st_mode & 07777u,
        S_ISLNK(st.st_mode) };
}
