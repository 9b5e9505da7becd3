#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The server the application built and looks after. Its JSON keys are in snake case.
struct ManagedServer
{
    QString provider = QStringLiteral("vultr");
    QString instanceID;
    // The location's Region::id, for example "nrt".
    QString region;
    std::optional<QString> address = std::nullopt;
    // Set (only ever to true) when the user asked for this server to survive its replacement.
    std::optional<bool> keep = std::nullopt;

    [[nodiscard]] bool kept() const { return keep.value_or(false); }

    [[nodiscard]] QJsonObject toJson() const;
    // Strict like every record; unknown members are ignored.
    static std::optional<ManagedServer> fromJson(const QJsonValue& value);

    friend bool operator==(const ManagedServer&, const ManagedServer&) = default;
};
