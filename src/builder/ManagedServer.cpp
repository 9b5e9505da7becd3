/*
 * Converts the managed-server record to JSON and back: toJson writes the three string members and
 * adds address and keep only when they are set, and fromJson reads all five through one JsonReader
 * and returns a record only if that reader reports ok.
 */
#include "builder/ManagedServer.h"

#include "platform/JsonReader.h"

QJsonObject ManagedServer::toJson() const
{
    QJsonObject object {
        { QStringLiteral("provider"), provider },
        { QStringLiteral("instance_id"), instanceID },
        { QStringLiteral("region"), region },
    };
    if (address) {
        object.insert(QLatin1String("address"), *address);
    }
    if (keep) {
        object.insert(QLatin1String("keep"), *keep);
    }
    return object;
}

std::optional<ManagedServer> ManagedServer::fromJson(const QJsonValue& value)
{
    JsonReader reader(value);
    ManagedServer server {
        .provider = reader.string(QLatin1String("provider")),
        .instanceID = reader.string(QLatin1String("instance_id")),
        .region = reader.string(QLatin1String("region")),
        .address = reader.optionalString(QLatin1String("address")),
        .keep = reader.optionalBoolean(QLatin1String("keep")),
    };
    // A single check after all five reads: any member the reader rejected drops the whole record,
    // so it is never returned half filled.
    if (!reader.ok()) {
        return std::nullopt;
    }
    return server;
}
