#pragma once

#include <QString>
#include <QStringList>

// The helper's files that the application ships and the install copies into the helper folder's
// "bin": its scripts and the engine (sing-box) it runs. An installed copy that differs from the
// shipped one calls for an update.
//
// The engine is tens of megabytes and the check runs at every launch, before the panel shows, so
// the engine is known by its digest file alone: "sing-box.sha256" beside it, 64 lowercase hex
// digits of its SHA-256 and a newline. The bundle's install writes the bundle's
// (cmake/InstallEngine.cmake); the helper's install writes the helper's for the engine it put in
// and removes it when it put in none.
namespace HelperFiles {

// In the order they are compared.
inline const QStringList compared { QStringLiteral("tunneld.sh"), QStringLiteral("client-config.jq") };

// The engine's name in the helper's "bin".
inline const QString engineName = QStringLiteral("sing-box");
// Its digest file's name, beside it in the bundle and in the helper's "bin".
inline const QString engineDigestName = QStringLiteral("sing-box.sha256");

// The engine a bundle ships, for the bundle's resource folder `resources`
// (<bundle>/share/skerrow): <bundle>/libexec/skerrow/sing-box. The install script finds it by
// the same rule.
QString engine(const QString& resources);

// The engine's digest file in the bundle: <bundle>/libexec/skerrow/sing-box.sha256.
QString engineDigest(const QString& resources);

// Whether the helper installed in `installedBin` runs other files than those shipped with
// `resources`. The scripts are compared byte for byte: a shipped one that cannot be read offers
// no update; an installed one that is missing, unreadable or different does. The engine is
// compared by digest when the bundle ships both the engine and a well-formed digest of it: an
// installed digest that is missing, unreadable, malformed or different offers an update. A bundle
// that lacks either offers none on the engine's account. Neither engine is ever opened.
bool outdated(const QString& resources, const QString& installedBin);

} // namespace HelperFiles
