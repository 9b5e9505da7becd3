#pragma once

#include "platform/AppcastItem.h"
#include "platform/CancelToken.h"
#include "platform/InstallLocation.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class QNetworkAccessManager;

// Installs one release over the running bundle: download, check the Ed25519 signature of the
// exact bytes, and only then unpack beside the bundle, check that the unpacked bundle is this
// application and newer, and swap it in keeping the old copy until the swap is done.
//
// The archive is a tar file (compressed or not; GNU tar recognises the compression) holding one
// folder, the new bundle. Anything refused leaves the bundle exactly as it was.
class UpdateInstaller
{
public:
    struct Target
    {
        QString bundle;
        QString applicationId;
        std::optional<qint64> buildNumber;
        // Base64 Ed25519 public key every archive must be signed with.
        QString publicKey;
    };

    // Throws InstallError (user text) when the release is refused or cannot be installed, and
    // Cancelled when `token` fires; either way the bundle is unchanged. `trash` takes the
    // replaced copy; `replace` stands in for the swap in tests.
    static QCoro::Task<> install(QNetworkAccessManager* access, AppcastItem item, Target target,
        InstallLocation::Trash trash, InstallLocation::Replace replace, CancelToken token);

    // The texts of refusals that name no system reason.
    static const QString unsignedText;
    static const QString badSignatureText;
    static const QString unpackFailedText;
    static const QString noBundleText;
    static const QString otherApplicationText;
    static const QString notNewerText;
};
