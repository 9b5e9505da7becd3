#include "platform/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace Trash {

namespace {

// The trash keeps its items in a folder "files" of a trash folder.
bool inATrash(const QString& pathInTrash)
{
    const QFileInfo info(pathInTrash);
    if (!info.isAbsolute()) {
        return false;
    }
    const QDir files = info.dir();
    QDir trash = files;
    if (files.dirName() != QLatin1String("files") || !trash.cdUp()) {
        return false;
    }
    const QString name = trash.dirName();
    return name == QLatin1String("Trash") || name.startsWith(QLatin1String(".Trash"))
        || QFileInfo(trash.absolutePath()).absoluteDir().dirName() == QLatin1String(".Trash");
}

} // namespace

bool move(const QString& path)
{
    // Qt gives up on the home trash when the data folder is missing, and then files the item
    // under the current folder instead; with the folder in place it uses the real trash.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    QString pathInTrash;
    if (!QFile::moveToTrash(path, &pathInTrash)) {
        return false;
    }
    if (inATrash(pathInTrash)) {
        return true;
    }
    // Anywhere else is no trash: put it back.
    QFile::rename(pathInTrash, path);
    return false;
}

} // namespace Trash
