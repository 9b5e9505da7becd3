#pragma once

#include "builder/BuildJob.h"
#include "builder/ManagedServer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The builder's state across launches, in small files of the state folder: the build in
// progress, the server the application looks after, the servers still to be deleted at the
// provider, and the tunnel profile in use before a replacement build.
//
// Every operation is synchronous and never reports a failure: a missing file reads as absent,
// a damaged or unreadable one is moved aside to "<name>.corrupt" and reads as absent, and a
// failed write leaves the earlier file. Every file is written owner-only (it names the user's
// servers or holds a profile with secrets) and the folder is kept 0700.
class BuildFiles
{
public:
    explicit BuildFiles(QString dir);

    [[nodiscard]] const QString& dir() const { return m_dir; }

    // "build.json". The result says whether the record held no token, in which case the job
    // carries a fresh one that must be saved before anything is tagged with it.
    [[nodiscard]] std::optional<BuildJob::Decoded> loadJob() const;
    // Removes the file when given none.
    void saveJob(const std::optional<BuildJob>& job) const;

    // "server.json".
    [[nodiscard]] std::optional<ManagedServer> loadManaged() const;
    void saveManaged(const std::optional<ManagedServer>& server) const;

    // "pending-delete.json": instance IDs, or "tag:" + a provider tag standing for every
    // instance that carries it. In the order added, no two equal.
    [[nodiscard]] QStringList pendingDeletes() const;
    // Appends unless an equal entry is there; the list is written back either way.
    void addPendingDelete(const QString& entry) const;
    // Drops every equal entry; an emptied list removes the file.
    void removePendingDelete(const QString& entry) const;

    // "profile.previous.json": the tunnel profile before a replacement, byte for byte.
    [[nodiscard]] QString previousProfile() const;

    // The whole file, or none on any failure.
    [[nodiscard]] std::optional<QByteArray> read(const QString& path) const;
    // Makes the folder, replaces the file atomically, then sets 0600 on whatever file is there;
    // each step runs even when the one before failed.
    void write(const QByteArray& bytes, const QString& path) const;
    // A missing file or any other failure is ignored.
    void remove(const QString& path) const;

private:
    [[nodiscard]] QString pathOf(const char* name) const;
    // The read rule: none when there is no file; the record that `decode` makes of the parsed
    // document, or none after moving a damaged or unreadable file aside.
    template <typename T, typename Decode> std::optional<T> load(const QString& path, Decode decode) const;
    void save(const QJsonValue& value, const QString& path) const;

    QString m_dir;
};
