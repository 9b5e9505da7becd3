#pragma once

#include <QJsonObject>
#include <QString>

// Reading the sing-box client configuration the helper's filter makes from a profile.
namespace SingBoxConfig {

// The outbound tagged `tag`, or an empty object.
QJsonObject outbound(const QJsonObject& config, const QString& tag);
// A route rule sends private addresses around the tunnel: what smart mode does and global
// mode does not.
bool routesPrivateDirect(const QJsonObject& config);

} // namespace SingBoxConfig
