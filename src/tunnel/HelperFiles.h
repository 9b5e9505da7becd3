#pragma once

#include <QString>
#include <QStringList>

// The helper's files that the application ships and the install copies into the helper folder's
// "bin": its scripts and the engine (sing-box) it runs. An installed copy that differs from the
// shipped one calls for an update.
namespace HelperFiles {

// In the order they are compared.
inline const QStringList compared { QStringLiteral("tunneld.sh"), QStringLiteral("client-config.jq") };

// The engine's name in the helper's "bin".
inline const QString engineName = QStringLiteral("sing-box");

// The engine a bundle ships, for the bundle's resource folder `resources`
// (<bundle>/share/skerrow): <bundle>/libexec/skerrow/sing-box.
QString engine(const QString& resources);

// Whether the helper installed in `installedBin` runs other files than those shipped with
// `resources`: a shipped script that cannot be read offers no update; an installed one that is
// missing, unreadable or different does. The engine is compared the same way when the bundle
// ships one; a bundle without it (or whose engine cannot be read) offers no update on its account.
bool outdated(const QString& resources, const QString& installedBin);

} // namespace HelperFiles
