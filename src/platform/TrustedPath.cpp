#include "platform/TrustedPath.h"

#include <QFile>

#include <cstdlib>
#include <memory>
#include <string>

#include <sys/stat.h>

namespace {

// Owned by root or the user and writable by no one else, but for a root-owned folder with the
// sticky bit.
bool sound(const struct stat& st, uid_t user)
{
    if (st.st_uid != 0 && st.st_uid != user) {
        return false;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
        return true;
    }
    return S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & S_ISVTX) != 0;
}

} // namespace

namespace TrustedPath {

bool isTrusted(const QString& path, uid_t user)
{
    const std::unique_ptr<char, decltype(&std::free)> real(
        ::realpath(QFile::encodeName(path).constData(), nullptr), &std::free);
    if (!real) {
        return false;
    }
    std::string at(real.get());
    struct stat st
    {
    };
    if (::lstat(at.c_str(), &st) != 0 || !sound(st, user)) {
        return false;
    }
    while (at != "/") {
        const auto slash = at.rfind('/');
        at.resize(slash == 0 ? 1 : slash);
        if (::lstat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !sound(st, user)) {
            return false;
        }
    }
    return true;
}

} // namespace TrustedPath
