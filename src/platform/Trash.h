#pragma once

#include <QString>

// The user's trash (the freedesktop trash: the home trash, or the trash at the top of another
// file system).
namespace Trash {

// Moves `path` to the trash; false when it could not, and then `path` is where it was.
bool move(const QString& path);

} // namespace Trash
