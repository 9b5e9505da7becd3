#include "platform/BuildInfo.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

std::optional<QUrl> optionalUrl(const QJsonObject& object, const QString& key)
{
    const QString text = object.value(key).toString();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return QUrl(text);
}

QByteArray bundledJson()
{
    const QByteArray override = qgetenv("SKERROW_BUILD_INFO");
    QFile file(override.isEmpty() ? QStringLiteral(":/skerrow/buildinfo.json") : QString::fromLocal8Bit(override));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

} // namespace

BuildInfo BuildInfo::fromJson(const QByteArray& json)
{
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    BuildInfo info;
    info.applicationId = o.value(QLatin1String("applicationId")).toString();
    info.productName = o.value(QLatin1String("productName")).toString();
    info.version = o.value(QLatin1String("version")).toString();
    info.helpPage = QUrl(o.value(QLatin1String("helpPage")).toString());
    info.providerApiBase = QUrl(o.value(QLatin1String("providerApiBase")).toString());
    info.providerSignUpPage = QUrl(o.value(QLatin1String("providerSignUpPage")).toString());
    info.providerApiSettingsPage = QUrl(o.value(QLatin1String("providerApiSettingsPage")).toString());
    info.providerBillingPage = QUrl(o.value(QLatin1String("providerBillingPage")).toString());
    const QJsonObject hosts = o.value(QLatin1String("regionTestHosts")).toObject();
    for (auto it = hosts.begin(); it != hosts.end(); ++it) {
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
    return info;
}

const BuildInfo& BuildInfo::bundled()
{
    static const BuildInfo info = fromJson(bundledJson());
    return info;
}
