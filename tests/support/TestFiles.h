#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// Small file chores of tests that look at what the code left on disk.
namespace TestFiles {

// The whole file, or "<missing>" when it cannot be read, so a comparison failure says so.
QByteArray read(const QString& path);
// Writes `bytes`, making missing folders first; false when it could not.
[[nodiscard]] bool write(const QString& path, const QByteArray& bytes);
// The permission bits of the path itself (a link is not followed); 0 when nothing is there.
mode_t mode(const QString& path);

} // namespace TestFiles
