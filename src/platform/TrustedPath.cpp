#include "platform/TrustedPath.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

namespace {

enum class Answer { Found, None, Failed };

// Calls a reentrant account-database look-up with a buffer that grows until the entry fits.
template <typename Entry, typename LookUp> Answer lookUp(Entry& entry, std::vector<char>& buffer, LookUp&& call)
{
    if (buffer.empty()) {
        buffer.resize(1024);
    }
    for (;;) {
        Entry* found = nullptr;
        const int error = call(&entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (std::size_t(1) << 24)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error == 0 && found != nullptr) {
            return Answer::Found;
        }
        // No such entry, or the end of a listing.
        return error == 0 || error == ENOENT ? Answer::None : Answer::Failed;
    }
}

// Whether the accounts in `group` are `owner` alone: the accounts whose primary group it is, and
// the names it lists. A group with no account at all is not (such groups usually exist for
// set-group-ID programs), nor one that lists a name no account has.
bool isOwnersAlone(gid_t group, uid_t owner)
{
    std::vector<char> buffer;
    struct group entry
    {
    };
    if (lookUp(entry, buffer,
            [group](
                struct group* e, char* b, std::size_t n, struct group** r) { return ::getgrgid_r(group, e, b, n, r); })
        != Answer::Found) {
        return false;
    }
    bool anyone = false;
    // Copied out first: the next look-up may reuse the buffer the names live in.
    std::vector<std::string> listed;
    for (char** name = entry.gr_mem; name != nullptr && *name != nullptr; ++name) {
        listed.emplace_back(*name);
    }
    std::vector<char> accountBuffer;
    struct passwd account
    {
    };
    for (const std::string& name : listed) {
        // A name with no account is no one yet, but whoever is later given it joins the group.
        if (lookUp(account, accountBuffer,
                [&name](struct passwd* e, char* b, std::size_t n, struct passwd** r) {
                    return ::getpwnam_r(name.c_str(), e, b, n, r);
                })
                != Answer::Found
            || account.pw_uid != owner) {
            return false;
        }
        anyone = true;
    }
    // Every account whose primary group it is: the whole database, as no index leads from a
    // group to them. A listing that breaks off may have left one out.
    ::setpwent();
    const auto nextAccount
        = [](struct passwd* e, char* b, std::size_t n, struct passwd** r) { return ::getpwent_r(e, b, n, r); };
    Answer next;
    while ((next = lookUp(account, accountBuffer, nextAccount)) == Answer::Found) {
        if (account.pw_gid != group) {
            continue;
        }
        if (account.pw_uid != owner) {
            break;
        }
        anyone = true;
    }
    ::endpwent();
    // Only a listing read to its end holds no one else.
    return next == Answer::None && anyone;
}

// Owned by root or the user and writable by no one else, but for a group that is the owner's
// alone and for a root-owned folder with the sticky bit.
bool sound(const struct stat& st, uid_t user)
{
    if (st.st_uid != 0 && st.st_uid != user) {
        return false;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
        return true;
    }
    if (S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & S_ISVTX) != 0) {
        return true;
    }
    // Only here is the account database read: most paths have no entry its group can write.
    return (st.st_mode & S_IWOTH) == 0 && isOwnersAlone(st.st_gid, st.st_uid);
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
