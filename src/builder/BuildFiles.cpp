/*
 * Keeps the build job, the managed server and the list of pending deletes as JSON files in one
 * private folder. Every load goes through load: a missing file gives nothing, while an unreadable,
 * unparsable or undecodable one is renamed to .corrupt and also gives nothing, so the next save
 * starts fresh. Saves write indented JSON through PrivateFile and then restrict the file; saving
 * an empty optional removes the file instead.
 */
#include "builder/BuildFiles.h"

#include "platform/JsonReader.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cerrno>
#include <cstdio>

#include <sys/stat.h>

namespace {

bool exists(const QString& path)
{
    // lstat, so that a dangling link counts as a file (and is moved aside) rather than as none.
    struct stat st
    {
    };
    // Any lstat error other than ENOENT, such as EACCES, also counts as present, so load tries the
    // file and moves it aside if reading fails.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 || errno != ENOENT;
}

std::optional<QJsonValue> parse(const QByteArray& bytes)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        return std::nullopt;
    }
    if (document.isObject()) {
        return document.object();
    }
    if (document.isArray()) {
        return document.array();
    }
    // Only an object or an array passes; load treats anything else as damage.
    return std::nullopt;
}

void moveAside(const QString& path)
{
    const QString damaged = path + QStringLiteral(".corrupt");
    // Any earlier .corrupt copy is removed first, so only the latest damaged file is kept.
    PrivateFile::remove(damaged);
    std::rename(QFile::encodeName(path).constData(), QFile::encodeName(damaged).constData());
}

} // namespace

BuildFiles::BuildFiles(QString dir)
    : m_dir(std::move(dir))
{
}

QString BuildFiles::pathOf(const char* name) const
{
    return QDir(m_dir).filePath(QLatin1String(name));
}

QString BuildFiles::previousProfile() const
{
    return pathOf("profile.previous.json");
}

template <typename T, typename Decode> std::optional<T> BuildFiles::load(const QString& path, Decode decode) const
{
    if (!exists(path)) {
        return std::nullopt;
    }
    if (const auto bytes = read(path)) {
        if (const auto value = parse(*bytes)) {
            if (std::optional<T> record = decode(*value)) {
                return record;
            }
        }
    }
    // Reached on any read, parse or decode failure; the next load then finds no file and returns
    // nothing.
    moveAside(path);
    return std::nullopt;
}

void BuildFiles::save(const QJsonValue& value, const QString& path) const
{
    const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    // QJsonObject keeps its keys sorted, so the file's members come out in key order.
    write(document.toJson(QJsonDocument::Indented), path);
}

std::optional<BuildJob::Decoded> BuildFiles::loadJob() const
{
    return load<BuildJob::Decoded>(pathOf("build.json"), &BuildJob::fromJson);
}

void BuildFiles::saveJob(const std::optional<BuildJob>& job) const
{
    if (!job) {
        remove(pathOf("build.json"));
        return;
    }
    save(job->toJson(), pathOf("build.json"));
}

std::optional<ManagedServer> BuildFiles::loadManaged() const
{
    return load<ManagedServer>(pathOf("server.json"), &ManagedServer::fromJson);
}

void BuildFiles::saveManaged(const std::optional<ManagedServer>& server) const
{
    if (!server) {
        remove(pathOf("server.json"));
        return;
    }
    save(server->toJson(), pathOf("server.json"));
}

QStringList BuildFiles::pendingDeletes() const
{
    return load<QStringList>(pathOf("pending-delete.json"), &JsonReader::strings).value_or(QStringList());
}

void BuildFiles::addPendingDelete(const QString& entry) const
{
    // An entry already listed is not added twice, but the file is rewritten either way.
    QStringList list = pendingDeletes();
    if (!list.contains(entry)) {
        list.append(entry);
    }
    save(QJsonArray::fromStringList(list), pathOf("pending-delete.json"));
}

void BuildFiles::removePendingDelete(const QString& entry) const
{
    const QString path = pathOf("pending-delete.json");
    QStringList list = pendingDeletes();
    list.removeAll(entry);
    // Removing the last entry deletes the file instead of leaving an empty array.
    if (list.isEmpty()) {
        remove(path);
    } else {
        save(QJsonArray::fromStringList(list), path);
    }
}

std::optional<QByteArray> BuildFiles::read(const QString& path) const
{
    return PrivateFile::read(path);
}

void BuildFiles::write(const QByteArray& bytes, const QString& path) const
{
    // The folder is made before every write, so a save works when the folder is missing.
    Paths::makePrivateDir(m_dir);
    PrivateFile::write(path, bytes);
    // Also when the write failed: an earlier file is then at least no longer open to others.
    PrivateFile::restrict(path);
}

void BuildFiles::remove(const QString& path) const
{
    PrivateFile::remove(path);
}
