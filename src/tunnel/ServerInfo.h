#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The installed server as the helper records it in its "server.json".
struct ServerInfo
{
    QString name;
    QString server; // the server's address
    int port = 0;

    // Decodes a JSON object holding at least "name" and "server" as text and "port" as a whole
    // number; other members are ignored. A missing member or one of another type gives none.
    static std::optional<ServerInfo> fromJson(const QByteArray& json);

    friend bool operator==(const ServerInfo& a, const ServerInfo& b) = default;
};
