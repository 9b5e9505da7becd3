/*
 * Looks up parts of a sing-box configuration held as JSON: an outbound by its tag, and the route's
 * rule sets keyed by tag.
 */
#include "fakes/SingBoxConfig.h"

#include <QJsonArray>

namespace SingBoxConfig {

QJsonObject outbound(const QJsonObject& config, const QString& tag)
{
    // The first outbound with this tag wins; a missing "outbounds" array gives an empty object.
    for (const auto& value : config.value(QStringLiteral("outbounds")).toArray()) {
        if (value.toObject().value(QStringLiteral("tag")).toString() == tag) {
            return value.toObject();
        }
    }
    return {};
}

QJsonObject ruleSets(const QJsonObject& config)
{
    QJsonObject sets;
    for (const auto& set :
        config.value(QStringLiteral("route")).toObject().value(QStringLiteral("rule_set")).toArray()) {
        // A later set with the same tag replaces an earlier one.
        sets.insert(set.toObject().value(QStringLiteral("tag")).toString(), set);
    }
    return sets;
}

} // namespace SingBoxConfig
