/*
 * Builds the application's BuildInfo from JSON. fromJson maps a flat object's keys onto fields,
 * and ofBundle applies it to another bundle's identity file. bundled computes the running build's
 * info once: from a file named in the environment when that is set, otherwise from the embedded
 * resource with the running bundle's identity file laid over it. parseBuildNumber is the strict
 * integer reader used for the build number and the update feed.
 */
#include "platform/BuildInfo.h"

#include "platform/Bundle.h"
#include "platform/JsonReader.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>

namespace {

std::optional<QUrl> optionalUrl(const QJsonObject& object, const QString& key)
{
    // A missing key and an empty string both give none; any other text becomes a URL without
    // checks.
    const QString text = object.value(key).toString();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return QUrl(text);
}

std::optional<qint64> buildNumberFrom(const QJsonValue& value)
{
    // A build number may be written as a string or a JSON number; strings go through the same
    // strict parse as the update feed's versions.
    if (value.isString()) {
        return BuildInfo::parseBuildNumber(value.toString());
    }
    return JsonReader::wholeNumber(value);
}

std::optional<QJsonObject> readObject(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

QByteArray bundledJson()
{
    // When set, the named file replaces every other source with no merging; an unreadable file
    // gives empty JSON and so a BuildInfo of defaults.
    const QByteArray override = qgetenv("SKERROW_BUILD_INFO");
    if (!override.isEmpty()) {
        QFile file(QString::fromLocal8Bit(override));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The embedded resource gives the base values; a missing or invalid resource starts from an
    // empty object.
    QJsonObject merged = readObject(QStringLiteral(":/skerrow/buildinfo.json")).value_or(QJsonObject());
    // Without an application instance only the embedded values are used.
    if (!QCoreApplication::instance()) {
        return QJsonDocument(merged).toJson(QJsonDocument::Compact);
    }
    if (const auto own = readObject(Bundle::identityFile(Bundle::running()))) {
        // Top-level keys from the bundle's own file replace the resource's whole values; nested
        // objects such as regionTestHosts are replaced, not merged.
        for (auto it = own->begin(); it != own->end(); ++it) {
            merged.insert(it.key(), it.value());
        }
    }
    return QJsonDocument(merged).toJson(QJsonDocument::Compact);
}

} // namespace

BuildInfo BuildInfo::fromJson(const QByteArray& json)
{
    // Invalid JSON or a non-object gives an empty object, so every field keeps its default and
    // missing keys give empty strings and URLs.
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    BuildInfo info;
    info.applicationId = o.value(QLatin1String("applicationId")).toString();
    info.productName = o.value(QLatin1String("productName")).toString();
    info.version = o.value(QLatin1String("version")).toString();
    info.buildNumber = buildNumberFrom(o.value(QLatin1String("buildNumber")));
    info.helpPage = QUrl(o.value(QLatin1String("helpPage")).toString());
    info.providerApiBase = QUrl(o.value(QLatin1String("providerApiBase")).toString());
    info.providerSignUpPage = QUrl(o.value(QLatin1String("providerSignUpPage")).toString());
    info.providerApiSettingsPage = QUrl(o.value(QLatin1String("providerApiSettingsPage")).toString());
    info.providerBillingPage = QUrl(o.value(QLatin1String("providerBillingPage")).toString());
    const QJsonObject hosts = o.value(QLatin1String("regionTestHosts")).toObject();
    for (auto it = hosts.begin(); it != hosts.end(); ++it) {
        // Host values that aren't strings become empty strings.
        info.regionTestHosts.insert(it.key(), it.value().toString());
    }
    info.counterBase = optionalUrl(o, QStringLiteral("counterBase"));
    info.updateFeed = optionalUrl(o, QStringLiteral("updateFeed"));
    info.updatePublicKey = o.value(QLatin1String("updatePublicKey")).toString();
    info.captivePortalHost = o.value(QLatin1String("captivePortalHost")).toString();
    info.captiveFallbackAddress = o.value(QLatin1String("captiveFallbackAddress")).toString();
    const QJsonArray pages = o.value(QLatin1String("connectivityPages")).toArray();
    for (const auto& page : pages) {
        info.connectivityPages.append(QUrl(page.toString()));
    }
    info.outsideHost = o.value(QLatin1String("outsideHost")).toString();
    info.singBoxVersion = o.value(QLatin1String("singBoxVersion")).toString();
    const QJsonObject digests = o.value(QLatin1String("singBoxSHA256")).toObject();
    for (auto it = digests.begin(); it != digests.end(); ++it) {
        info.singBoxSHA256.insert(it.key(), it.value().toString());
    }
    return info;
}

std::optional<BuildInfo> BuildInfo::ofBundle(const QString& bundleDir)
{
    const auto object = readObject(Bundle::identityFile(bundleDir));
    if (!object) {
        return std::nullopt;
    }
    // Serialised back to text so the one mapping in fromJson serves both paths.
    return fromJson(QJsonDocument(*object).toJson(QJsonDocument::Compact));
}

std::optional<qint64> BuildInfo::parseBuildNumber(QStringView text)
{
    // Characters outside Latin-1 become '?', which the parse then rejects.
    const QByteArray latin = text.toLatin1();
    const char* first = latin.constData();
    const char* last = first + latin.size();
    // from_chars takes a "-" but not a "+"; a "+" must still be followed by a digit.
    if (first != last && *first == '+') {
        ++first;
        if (first == last || *first == '-') {
            return std::nullopt;
        }
    }
    qint64 value = 0;
    // "+12" gives 12 and "-5" gives -5; "+-3", "12a", "" and " 12" give none, as does a value
    // beyond qint64's range through result_out_of_range.
    const auto [end, error] = std::from_chars(first, last, value, 10);
    // first == last covers both an empty string and a lone "+".
    if (error != std::errc() || end != last || first == last) {
        return std::nullopt;
    }
    return value;
}

const BuildInfo& BuildInfo::bundled()
{
    // Computed on the first call only, so later changes to the environment or files aren't seen;
    // concurrent first calls still initialise it once.
    static const BuildInfo info = fromJson(bundledJson());
    return info;
}
