#pragma once

#include "platform/AppcastItem.h"
#include "platform/CancelToken.h"
#include "platform/Download.h"
#include "platform/InstallLocation.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

class Clock;
class QNetworkAccessManager;

// Installs one release over the running bundle: download into a private folder beside the
// bundle, check the Ed25519 signature of the exact bytes saved, and only then unpack there,
// check that the unpacked bundle is this application and newer, and swap it in keeping the old
// copy until the swap is done. The archive goes straight to disk as it arrives, so memory never
// holds it whole.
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

    // The download's limits. A feed that states the archive's length bounds it to exactly that;
    // without one, `archiveLimits.maxBytes` does, far above any real release. The whole time lets
    // a 60 MB archive arrive at about 270 kbit/s; a connection quiet for a minute is gone.
    static constexpr Download::Limits archiveLimits {
        .maxBytes = 512LL * 1024 * 1024,
        .quiet = std::chrono::minutes(1),
        .whole = std::chrono::minutes(30),
    };

    // Throws InstallError (user text) when the release is refused or cannot be installed, and
    // Cancelled when `token` fires; either way the bundle is unchanged and nothing of the
    // download is left. The limits' time runs on `clock`. `trash` takes the replaced copy;
    // `replace` stands in for the swap in tests.
    static QCoro::Task<> install(QNetworkAccessManager* access, Clock& clock, Download::Limits limits, AppcastItem item,
        Target target, InstallLocation::Trash trash, InstallLocation::Replace replace, CancelToken token);

    // The texts of refusals that name no system reason.
    static const QString unsignedText;
    static const QString badSignatureText;
    static const QString unpackFailedText;
    static const QString noBundleText;
    static const QString otherApplicationText;
    static const QString notNewerText;
};
