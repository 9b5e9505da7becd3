#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>

#include <optional>

// What the application's bundle says about itself: identity and every outside address it may
// reach. Live values come from a JSON resource compiled into the binary; tests construct their
// own so that no test ever contacts a real outside host.
struct BuildInfo
{
    QString applicationId;
    QString productName;
    QString version;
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

    // Reads the JSON form; a missing member leaves that field empty.
    static BuildInfo fromJson(const QByteArray& json);

    // The compiled-in values, or the file named by SKERROW_BUILD_INFO for whole-program tests.
    // Read by LiveServices; everything else is handed the identity it works with.
    static const BuildInfo& bundled();
};
