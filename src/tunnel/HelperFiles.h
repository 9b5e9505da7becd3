#pragma once

#include <QString>
#include <QStringList>

// The helper's scripts that the application ships and the install copies into the helper
// folder's "bin"; an installed copy that differs from the shipped one calls for an update.
namespace HelperFiles {

// In the order they are compared.
inline const QStringList compared { QStringLiteral("tunneld.sh"), QStringLiteral("client-config.jq") };

// Whether the helper installed in `installedBin` runs other scripts than those in `resources`:
// a shipped script that cannot be read offers no update; an installed one that is missing,
// unreadable or different does.
bool outdated(const QString& resources, const QString& installedBin);

} // namespace HelperFiles
