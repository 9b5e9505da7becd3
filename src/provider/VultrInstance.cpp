/*
 * Reads one instance record from JSON and judges whether the server can be used yet.
 */
#include "provider/VultrInstance.h"

#include "platform/JsonReader.h"

bool VultrInstance::isReady() const
{
    return status == QLatin1String("active") && serverStatus == QLatin1String("ok") && !mainIp.isEmpty()
        && mainIp != QLatin1String("0.0.0.0");
}

std::optional<VultrInstance> VultrInstance::fromJson(const QJsonValue& value)
{
    JsonReader r(value);
    VultrInstance instance;
    instance.id = r.string(QLatin1StringView("id"));
    instance.status = r.string(QLatin1StringView("status"));
    instance.serverStatus = r.string(QLatin1StringView("server_status"));
    instance.mainIp = r.string(QLatin1StringView("main_ip"));
    instance.v6MainIp = r.optionalString(QLatin1StringView("v6_main_ip"));
    // One check after all five reads decides the result, so a partly filled instance is never
    // returned.
    if (!r.ok()) {
        return std::nullopt;
    }
    return instance;
}
