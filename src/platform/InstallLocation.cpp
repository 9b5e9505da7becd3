/*
 * Decides where a bundle lives and puts a copy of it into place. A move goes through move: earlier
 * hidden leftovers beside the destination are cleared, the source is copied under a fresh hidden
 * name in the destination folder (copyTree), and putInPlace then renames or swaps that copy into
 * the destination. The destination therefore only ever changes by a rename inside its own folder.
 * Every hidden name starts with leftoverPrefix, which is how removeLeftovers finds what an
 * interrupted run left behind. Failures surface as InstallError carrying the system's reason.
 */
#include "platform/InstallLocation.h"

#include "platform/BuildInfo.h"
#include "platform/InstallError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace InstallLocation {

namespace {

fs::path fsPath(const QString& path)
{
    // Converts through the local file-name encoding, so the std::filesystem calls see the same
    // bytes as the POSIX calls here.
    return fs::path(QFile::encodeName(path).toStdString());
}

QString systemReason(int error)
{
    // The system's text for an errno value, such as ENOENT, for use in InstallError messages.
    return QString::fromStdString(std::generic_category().message(error));
}

// Exists as anything, a dangling link included.
bool present(const QString& path)
{
    struct stat st
    {
    };
    // lstat does not follow the link, which is what makes a dangling one count.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

void removeTree(const QString& path)
{
    std::error_code ignored;
    // Errors go into the ignored code so removal never throws; callers use this inside catch
    // handlers, where a throw would replace the error being reported.
    fs::remove_all(fsPath(path), ignored);
}

QString newHiddenName(const QString& name, const char* kind)
{
    // For a bundle "App.app" and kind "moving" this gives ".App.app.moving-" followed by an
    // upper-case random UUID, so each run gets a fresh name that still begins with leftoverPrefix.
    return leftoverPrefix(name) + QLatin1String(kind) + QLatin1Char('-')
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

void copyEntry(const fs::path& from, const fs::path& to)
{
    // symlink_status looks at the entry itself, so a link is copied as a link rather than
    // followed.
    const fs::file_status status = fs::symlink_status(from);
    if (fs::is_symlink(status)) {
        fs::copy_symlink(from, to);
    } else if (fs::is_directory(status)) {
        fs::create_directory(to);
        for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
            // Recurses per entry; any filesystem_error propagates to copyTree, which removes the
            // partial copy.
            copyEntry(entry.path(), to / entry.path().filename());
        }
        // Last, so that a folder without write permission can still be filled.
        fs::permissions(to, status.permissions(), fs::perm_options::replace);
    } else if (fs::is_regular_file(status)) {
        // copy_file with default options throws when `to` already exists rather than overwriting
        // it.
        fs::copy_file(from, to);
        fs::permissions(to, status.permissions(), fs::perm_options::replace);
    }
    // Sockets, pipes and devices have no place in a bundle and are left out.
}

// rename(2) that fails instead of replacing an existing `to`.
int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    // Returns 0 on success, otherwise the errno value, EEXIST when `to` exists.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // EINVAL or ENOSYS mean renameat2 or this flag is not supported here; any other errno is a
    // real failure and is returned as is.
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // Without kernel support, existence is checked first because a plain rename would replace
    // `to`.
    if (present(QFile::decodeName(to))) {
        return EEXIST;
    }
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

} // namespace

QStringList applicationsFolders()
{
    return { QStringLiteral("/Applications"), QDir::homePath() + QStringLiteral("/Applications") };
}

Where location(const QString& bundle, const QStringList& applicationsFolders)
{
    // The parent is compared by device and inode, so "/Applications/App.app" and a path reaching
    // it through a link both give Applications.
    const QString parent = QFileInfo(QDir::cleanPath(bundle)).absolutePath();
    for (const QString& folder : applicationsFolders) {
        if (sameFile(parent, folder)) {
            return Where::Applications;
        }
    }
    // canonicalFilePath resolves links but is empty for a missing path, which then falls back to
    // the cleaned absolute path; "/run/media/user/stick/App.app" gives DiskImage.
    QString resolved = QFileInfo(bundle).canonicalFilePath();
    if (resolved.isEmpty()) {
        resolved = QFileInfo(QDir::cleanPath(bundle)).absoluteFilePath();
    }
    for (const char* media : { "/media/", "/run/media/", "/Volumes/" }) {
        if (resolved.startsWith(QLatin1String(media))) {
            return Where::DiskImage;
        }
    }
    return Where::Elsewhere;
}

Decision decide(std::optional<qint64> ours, std::optional<qint64> existing)
{
    // ours 7 and existing 7 give OpenExisting; ours none and existing 0 also do, since ours counts
    // as 0; existing none gives Move.
    if (existing && *existing >= ours.value_or(0)) {
        return Decision::OpenExisting;
    }
    return Decision::Move;
}

std::optional<qint64> bundleVersion(const QString& bundle)
{
    const auto info = BuildInfo::ofBundle(bundle);
    return info ? info->buildNumber : std::nullopt;
}

QString targetFolder(const QString& system, const QString& user)
{
    const QByteArray encoded = QFile::encodeName(system);
    // Writability is checked with access(W_OK) against the running user.
    if (QFileInfo(system).isDir() && ::access(encoded.constData(), W_OK) == 0) {
        return system;
    }
    QDir().mkpath(user);
    return user;
}

bool sameFile(const QString& a, const QString& b)
{
    struct stat first
    {
    };
    struct stat second
    {
    };
    // stat follows links; either path missing gives false rather than an error.
    if (::stat(QFile::encodeName(a).constData(), &first) != 0
        || ::stat(QFile::encodeName(b).constData(), &second) != 0) {
        return false;
    }
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

QString leftoverPrefix(const QString& name)
{
    return QLatin1Char('.') + name + QLatin1Char('.');
}

void removeLeftovers(const QString& folder, const QString& name)
{
    const QString prefix = leftoverPrefix(name);
    const QStringList entries
        = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (entry.startsWith(prefix)) {
            removeTree(folder + QLatin1Char('/') + entry);
        }
    }
}

void copyTree(const QString& from, const QString& to)
{
    try {
        copyEntry(fsPath(from), fsPath(to));
    } catch (const fs::filesystem_error& error) {
        removeTree(to);
        throw InstallError(QStringLiteral("Couldn't copy %1 to %2: %3.")
                               .arg(from, to, QString::fromStdString(error.code().message())));
    }
}

void replaceKeepingBackup(const QString& dest, const QString& temp, const QString& backup)
{
    const QByteArray destName = QFile::encodeName(dest);
    const QByteArray tempName = QFile::encodeName(temp);
    const QByteArray backupName = QFile::encodeName(backup);
    // RENAME_EXCHANGE swaps both names in one step, so `dest` names a complete copy at every
    // moment.
    if (::renameat2(AT_FDCWD, tempName.constData(), AT_FDCWD, destName.constData(), RENAME_EXCHANGE) == 0) {
        // The replaced copy now sits under the temporary name; should the rename fail, it stays
        // there as a hidden leftover that the next move or update clears.
        ::rename(tempName.constData(), backupName.constData());
        return;
    }
    // Only missing support falls back to two renames; any other error leaves both as they were and
    // throws.
    if (errno != EINVAL && errno != ENOSYS) {
        throw InstallError(QStringLiteral("Couldn't replace %1: %2.").arg(dest, systemReason(errno)));
    }
    // NOREPLACE keeps an existing `backup` from being overwritten; from here until the next rename
    // `dest` is missing.
    if (const int error = renameNoReplace(destName, backupName); error != 0) {
        throw InstallError(QStringLiteral("Couldn't replace %1: %2.").arg(dest, systemReason(error)));
    }
    // When this second rename fails, `backup` is renamed back to `dest` before throwing, so `dest`
    // ends as it was.
    if (const int error = renameNoReplace(tempName, destName); error != 0) {
        ::rename(backupName.constData(), destName.constData());
        throw InstallError(QStringLiteral("Couldn't replace %1: %2.").arg(dest, systemReason(error)));
    }
}

void putInPlace(const QString& temp, const QString& dest, const Trash& trash, const Replace& replace)
{
    const QFileInfo destInfo(dest);
    try {
        if (present(dest)) {
            const QString backup
                = destInfo.absolutePath() + QLatin1Char('/') + newHiddenName(destInfo.fileName(), "replaced");
            if (replace) {
                replace(dest, temp, backup);
            } else {
                replaceKeepingBackup(dest, temp, backup);
            }
            // present(backup) skips the trash when a swap's final rename failed and the old copy
            // still sits at the temporary name; with no trash given the backup stays as a hidden
            // leftover.
            if (present(backup) && trash) {
                trash(backup);
            }
        } else if (const int error = renameNoReplace(QFile::encodeName(temp), QFile::encodeName(dest)); error != 0) {
            throw InstallError(QStringLiteral("Couldn't move the copy to %1: %2.").arg(dest, systemReason(error)));
        }
    } catch (...) {
        removeTree(temp);
        throw;
    }
}

QString move(const QString& app, const QString& folder, const Trash& trash, const Replace& replace)
{
    const QString source = QDir::cleanPath(app);
    const QString name = QFileInfo(source).fileName();
    const QString dest = QDir::cleanPath(folder) + QLatin1Char('/') + name;
    // Running from the destination itself: there is nothing to copy.
    if (present(dest) && sameFile(dest, source)) {
        return dest;
    }
    // Cleared before the new temporary name is made, so this run's own copy is never removed.
    removeLeftovers(folder, name);
    const QString temp = QDir::cleanPath(folder) + QLatin1Char('/') + newHiddenName(name, "moving");
    copyTree(source, temp);
    putInPlace(temp, dest, trash, replace);
    return dest;
}

void removeSource(const QString& app, const QString& moved, Where from, const Trash& trash)
{
    // Only a bundle from elsewhere is trashed; media and Applications copies stay, as does a
    // source that is the moved copy.
    if (from != Where::Elsewhere || sameFile(app, moved) || !trash) {
        return;
    }
    trash(app);
}

} // namespace InstallLocation
