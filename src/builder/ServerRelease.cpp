/*
 * Checks and applies the sing-box release: of() reads it from the build identity, the validators
 * test each value's whole form, fillIn() writes only well-formed values into the placeholders, and
 * installer() returns a script only when the script is non-empty and both values pass.
 */
#include "builder/ServerRelease.h"

#include "platform/BuildInfo.h"

#include <QRegularExpression>

ServerRelease ServerRelease::of(const BuildInfo& info)
{
    // A build identity with no linux-amd64 entry yields an empty digest, which fails isDigest, so
    // installer() then returns nothing.
    return { info.singBoxVersion, info.singBoxSHA256.value(serverPlatform) };
}

bool ServerRelease::isVersion(const QString& text)
{
    // Anchored on the whole text: "$" alone would let a trailing line break through.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9]{1,4}\\.[0-9]{1,4}\\.[0-9]{1,4}(-[0-9A-Za-z.]{1,32})?")));
    return form.match(text).hasMatch();
}

bool ServerRelease::isDigest(const QString& text)
{
    // Lower-case only: an upper-case digest fails and leaves the release incomplete.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
    return form.match(text).hasMatch();
}

bool ServerRelease::isComplete() const
{
    return isVersion(singBoxVersion) && isDigest(singBoxSHA256);
}

QString ServerRelease::fillIn(QString installScript) const
{
    installScript.replace(versionPlaceholder, isVersion(singBoxVersion) ? singBoxVersion : QString());
    installScript.replace(digestPlaceholder, isDigest(singBoxSHA256) ? singBoxSHA256 : QString());
    return installScript;
}

QString ServerRelease::installer(const QString& installScript) const
{
    if (installScript.isEmpty() || !isComplete()) {
        return {};
    }
    return fillIn(installScript);
}
