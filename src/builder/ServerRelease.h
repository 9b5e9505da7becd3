#pragma once

#include <QString>

struct BuildInfo;

// The sing-box release the server installer downloads, as the application's build identity
// names it ("singBoxVersion" and the "linux-amd64" entry of "singBoxSHA256"), so that a release
// moves it without a change of code. The installer's text carries a placeholder for each; the
// builder fills them in when it hands the installer to a new server. Only a value of the
// expected form is ever written into the script, so nothing from outside becomes shell text.
// An incomplete release gives no installer at all: a server bought for an installer that would
// refuse to run is money spent for nothing.
struct ServerRelease
{
    // The placeholders in the installer's text.
    static inline const QString versionPlaceholder = QStringLiteral("@SINGBOX_VERSION@");
    static inline const QString digestPlaceholder = QStringLiteral("@SINGBOX_SHA256@");

    // The platform of every server: the image the create stage asks for is x64.
    static inline const QString serverPlatform = QStringLiteral("linux-amd64");

    // "1.13.19", or with a pre-release suffix ("1.14.0-beta.3").
    QString singBoxVersion;
    // The SHA-256 of the release's linux-amd64 archive: 64 lower-case hex digits.
    QString singBoxSHA256;

    static ServerRelease of(const BuildInfo& info);

    static bool isVersion(const QString& text);
    static bool isDigest(const QString& text);

    // Both values are of their form.
    [[nodiscard]] bool isComplete() const;
    // `installScript` with each placeholder replaced by its value, or by nothing when the value
    // is not of its form.
    [[nodiscard]] QString fillIn(QString installScript) const;
    // What a new server is given: the filled-in script, or nothing when the script is missing
    // or the release incomplete, which the create stage treats as a missing installer.
    [[nodiscard]] QString installer(const QString& installScript) const;

    friend bool operator==(const ServerRelease&, const ServerRelease&) = default;
};
