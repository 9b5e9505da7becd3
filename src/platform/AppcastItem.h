#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// One release offered by the update feed.
struct AppcastItem
{
    // The build number the release's bundle carries; what "newer" is decided on.
    qint64 version = 0;
    // The version as users read it ("1.4"): the feed's short version, else the build number.
    QString displayVersion;
    // Where the release's archive is.
    QUrl url;
    // The archive's size in bytes as the feed gives it; none when it gives none.
    std::optional<qint64> length;
    // The Ed25519 signature of the archive's exact bytes, base64; empty when the feed gives none.
    QString signature;

    friend bool operator==(const AppcastItem&, const AppcastItem&) = default;
};
