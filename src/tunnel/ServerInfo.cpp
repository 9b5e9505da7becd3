/*
 * Decodes the helper's server.json into a ServerInfo, giving none for anything malformed.
 */
#include "tunnel/ServerInfo.h"

#include "platform/JsonReader.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <limits>

std::optional<ServerInfo> ServerInfo::fromJson(const QByteArray& json)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    JsonReader reader(document.object());
    ServerInfo info;
    info.name = reader.string(QLatin1StringView("name"));
    info.server = reader.string(QLatin1StringView("server"));
    const qint64 port = reader.integer(QLatin1StringView("port"));
    // A port outside int's range marks the reader as failed, so the whole decode gives none
    // instead of a truncated number.
    if (port < std::numeric_limits<int>::min() || port > std::numeric_limits<int>::max()) {
        reader.fail();
    }
    // The three members are all read before this one check, so a missing or mistyped one, or the
    // out-of-range port, ends the decode here.
    if (!reader.ok()) {
        return std::nullopt;
    }
    info.port = static_cast<int>(port);
    return info;
}
