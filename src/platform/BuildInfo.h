#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

// What the application's bundle says about itself: identity and every outside address it may
// reach. Live values come from a JSON resource compiled into the binary; tests construct their
// own so that no test ever contacts a real outside host.
struct BuildInfo
{
    QString applicationId;
    QString productName;
    // The version as users read it ("1.4").
    QString version;
    // The build number: a whole number that grows with every release, which is what decides
    // whether one copy is newer than another. None when the identity gives none or an unusable one.
    std::optional<qint64> buildNumber;
    QUrl helpPage;

    // The cloud provider: its REST API base and the web pages the user is sent to.
    QUrl providerApiBase;
    QUrl providerSignUpPage;
    QUrl providerApiSettingsPage;
    QUrl providerBillingPage;
    // The provider's speed-test host per location code.
    QHash<QString, QString> regionTestHosts;

    // The usage counter's base address; none means the counter is inert.
    std::optional<QUrl> counterBase;

    // Updates: the feed and the Ed25519 public key (base64) signatures are checked against.
    std::optional<QUrl> updateFeed;
    QString updatePublicKey;

    // Outside probes of the tunnel side.
    QString captivePortalHost;
    QString captiveFallbackAddress;
    QList<QUrl> connectivityPages;
    QString outsideHost;

    // The one sing-box release both ends run: the servers download it, and the bundle carries it
    // for the helper. Its version, and the SHA-256 of the release's archive per platform
    // ("linux-amd64", "linux-arm64"), as the release publishes them.
    QString singBoxVersion;
    QHash<QString, QString> singBoxSHA256;

    // Reads the JSON form; a missing member leaves that field empty. The build number may be
    // written as a JSON whole number or as text (see parseBuildNumber).
    static BuildInfo fromJson(const QByteArray& json);

    // The identity of the bundle at `bundleDir`, read from its identity file
    // (Bundle::identityFile); none when that file is missing or is not a JSON object.
    static std::optional<BuildInfo> ofBundle(const QString& bundleDir);

    // A build number written as text: the whole text is one plain decimal integer with an
    // optional leading "+" or "-". Anything else, including a number beyond 64 bits, is none.
    static std::optional<qint64> parseBuildNumber(QStringView text);

    // The compiled-in values with the running bundle's identity file laid over them (an
    // installed bundle tells its own build number, version and update settings), or the file
    // named by SKERROW_BUILD_INFO for whole-program tests. Read by LiveServices; everything else is
    // handed the identity it works with.
    static const BuildInfo& bundled();
};
