#pragma once

#include <QString>

#include <sys/types.h>

// Whether a file that root will run or copy can be chosen by no account but root and one user.
// The rule of OpenSSH's StrictModes as Debian builds it, which the helper's install script
// applies to every file it takes from the bundle: the file (links resolved) and every folder above
// it, up to "/", belong to root or the user and are writable by no one else. Writable by its group
// is sound only where that group holds exactly one account, the owner itself (a private group,
// which every account gets where the login umask is 002). A root-owned folder with the sticky
// bit, such as /tmp, may lie on the way: no one else can move what is in it.
namespace TrustedPath {

// False also when the path cannot be resolved or looked at.
bool isTrusted(const QString& path, uid_t user);

} // namespace TrustedPath
