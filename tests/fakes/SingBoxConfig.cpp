#include "fakes/SingBoxConfig.h"

#include <QJsonArray>

namespace SingBoxConfig {

QJsonObject outbound(const QJsonObject& config, const QString& tag)
{
    for (const auto& value : config.value(QStringLiteral("outbounds")).toArray()) {
        if (value.toObject().value(QStringLiteral("tag")).toString() == tag) {
            return value.toObject();
        }
    }
    return {};
}

bool routesPrivateDirect(const QJsonObject& config)
{
    for (const auto& rule : config.value(QStringLiteral("route")).toObject().value(QStringLiteral("rules")).toArray()) {
        if (rule.toObject().value(QStringLiteral("ip_is_private")).toBool()
            && rule.toObject().value(QStringLiteral("outbound")).toString() == QLatin1String("direct")) {
            return true;
        }
    }
    return false;
}

} // namespace SingBoxConfig
