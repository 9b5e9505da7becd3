#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Where the application's bundle lives and how it is put into place: pure file-system decisions
// and operations, given their folders. The move into an Applications folder and the updater's
// swap both put a bundle into place through here, so that either leaves the copy it replaces
// untouched when it fails.
namespace InstallLocation {

enum class Where {
    Applications,
    // Removable media: /media/…, /run/media/… or /Volumes/…
    DiskImage,
    Elsewhere,
};

// What to do about a same-named copy already in an Applications folder.
enum class Decision {
    Move,
    OpenExisting,
};

// Moves a file or folder to the user's trash; false when it could not.
using Trash = std::function<bool(const QString& path)>;
// Puts `temp` in the place of the existing `dest`, keeping the replaced copy at `backup`;
// throws InstallError and leaves `dest` as it was when it cannot.
using Replace = std::function<void(const QString& dest, const QString& temp, const QString& backup)>;

// The system folder "/Applications" and the user's "~/Applications", in this order.
QStringList applicationsFolders();

// `applicationsFolders` are compared by identity (device and inode), not by their text, so a
// link to one or a differently written path counts.
Where location(const QString& bundle, const QStringList& applicationsFolders);

// OpenExisting when the existing copy's build number is known and is at least ours (an unknown
// own number counting as 0); Move otherwise.
Decision decide(std::optional<qint64> ours, std::optional<qint64> existing);

// The build number in the bundle's identity file; none when the file, the member or a whole
// number is missing.
std::optional<qint64> bundleVersion(const QString& bundle);

// `system` when it is writable for us; otherwise `user`, made with its parents when missing (a
// failure is left for the move to report).
QString targetFolder(const QString& system, const QString& user);

// Both paths exist and are one file (device and inode, links followed).
bool sameFile(const QString& a, const QString& b);

// The hidden names beside a destination, for a bundle folder named `name`: an earlier move's or
// update's leftovers all begin with "." + name + ".".
QString leftoverPrefix(const QString& name);
// Removes every leftover of `name` in `folder`; errors are ignored.
void removeLeftovers(const QString& folder, const QString& name);

// Copies `from` to the new path `to` as it is: folders, files with their mode bits, and
// symbolic links as links (never followed). Throws InstallError; a partial copy is removed.
void copyTree(const QString& from, const QString& to);

// The default Replace: swaps the two in one step where the file system can (so `dest` is never
// missing), else renames `dest` to `backup` and `temp` to `dest`, putting `dest` back when the
// second rename fails.
void replaceKeepingBackup(const QString& dest, const QString& temp, const QString& backup);

// Puts the finished copy `temp` at `dest`, which is in the same folder: when `dest` exists it
// is replaced (through `replace`, or replaceKeepingBackup when none is given) and the replaced
// copy goes to the trash; otherwise `temp` is renamed to `dest`. On failure `temp` is removed,
// `dest` is as it was, and InstallError is thrown.
void putInPlace(const QString& temp, const QString& dest, const Trash& trash, const Replace& replace = {});

// Copies `app` into `folder` under its own name, replacing an older copy there, and returns the
// new bundle's path. A bundle that already is that copy is returned untouched. The source is left
// where it is: removeSource takes it away once the moved copy has started.
QString move(const QString& app, const QString& folder, const Trash& trash, const Replace& replace = {});

// After a move from `from`: the source `app` goes to the trash unless it lives on removable
// media (or in an Applications folder) or is the moved copy itself; a failure is ignored.
void removeSource(const QString& app, const QString& moved, Where from, const Trash& trash);

} // namespace InstallLocation
