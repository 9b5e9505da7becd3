#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Files that may hold secrets (server profiles, build records naming the user's servers). They
// are never readable by anybody but their owner, not even for a moment: the new content goes
// into a temporary file created 0600 in the same folder, which then replaces the old file in
// one rename. Nothing here throws or reports why it failed.
namespace PrivateFile {

// Writes `bytes` to `path` atomically with mode 0600, creating the folder (0700) if needed.
// Returns whether the new content is in place; on failure the old file is left as it was.
bool write(const QString& path, const QByteArray& bytes);

// The whole file, or none when it cannot be read.
std::optional<QByteArray> read(const QString& path);

// Deletes the file; a missing file or any failure is ignored. Returns whether it is gone.
bool remove(const QString& path);

// Sets mode 0600 on an existing file; false when it cannot.
bool restrict(const QString& path);

} // namespace PrivateFile
