/*
 * Keeps secret files private with a temporary file and a rename. write() makes a missing parent
 * through Paths::makePrivateDir, creates a hidden sibling with mkstemp, fills it through writeAll,
 * then fsyncs, closes and renames it over the target. read, remove and restrict are thin wrappers
 * over QFile, unlink and chmod.
 */
#include "platform/PrivateFile.h"

#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFile {

namespace {

// Loops because write() may take fewer bytes than asked; EINTR retries the same chunk and any
// other error stops. An empty array writes nothing and succeeds.
bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += n;
    }
    return true;
}

} // namespace

bool write(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info(path);
    const QString dir = info.absolutePath();
    if (!QFileInfo(dir).isDir()) {
        Paths::makePrivateDir(dir);
    }
    // The sibling stays in the same folder, so the rename never crosses file systems:
    // "/x/server.json" gives "/x/.server.json.XXXXXX". mkstemp rewrites the last six characters in
    // place, so templ must be writable.
    QByteArray templ = QFile::encodeName(dir + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    // mkstemp creates the file 0600 with O_EXCL: no other user can ever open it.
    const int fd = ::mkstemp(templ.data());
    if (fd < 0) {
        return false;
    }
    // fsync runs before the rename, so the content is on disk before the name points at it.
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    // The result of close is checked as well, since a write error may surface only there. On any
    // failure the temporary file is unlinked and the old file stays at path.
    if (!written || !closed || ::rename(templ.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(templ.constData());
        return false;
    }
    return true;
}

std::optional<QByteArray> read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    // readAll hands back whatever it got even after an error, so the error state decides: a
    // partial read yields none, never truncated content.
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return bytes;
}

bool remove(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // ENOENT counts as success, because a file that is already gone is the result asked for.
    return ::unlink(native.constData()) == 0 || errno == ENOENT;
}

bool restrict(const QString& path)
{
    return ::chmod(QFile::encodeName(path).constData(), 0600) == 0;
}

} // namespace PrivateFile
