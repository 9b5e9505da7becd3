#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// The provider's record of one instance.
struct VultrInstance
{
    QString id;
    QString status;
    QString serverStatus;
    QString mainIp;
    std::optional<QString> v6MainIp;

    // Running, booted and given a usable IPv4 address.
    [[nodiscard]] bool isReady() const;

    // "id", "status", "server_status" and "main_ip" are required; "v6_main_ip" may be absent
    // or null.
    static std::optional<VultrInstance> fromJson(const QJsonValue& value);

    friend bool operator==(const VultrInstance&, const VultrInstance&) = default;
};
