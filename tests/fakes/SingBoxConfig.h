#pragma once

#include <QJsonObject>
#include <QString>

// Reading the sing-box client configuration the helper's filter makes from a profile.
namespace SingBoxConfig {

// The outbound tagged `tag`, or an empty object.
QJsonObject outbound(const QJsonObject& config, const QString& tag);
// The remote rule sets the route declares, by tag: smart mode's China lists; none in global mode.
QJsonObject ruleSets(const QJsonObject& config);

} // namespace SingBoxConfig
