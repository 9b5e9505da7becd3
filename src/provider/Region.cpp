/*
 * Builds the fixed table of four locations from the build's test hosts, then answers questions
 * about it: lookup by id, country name, flag code, display title, latency ranking and JSON
 * round-trip.
 */
#include "provider/Region.h"

#include "platform/BuildInfo.h"
#include "platform/JsonReader.h"

#include <algorithm>

QList<Region> Region::all(const BuildInfo& build)
{
    const auto& hosts = build.regionTestHosts;
    const auto row = [&hosts](const char* id, const char* city) {
        const QString code = QLatin1String(id);
        return Region { code, QLatin1String(city), hosts.value(code) };
    };
    return QList<Region> { row("nrt", "Tokyo"), row("itm", "Osaka"), row("icn", "Seoul"), row("sgp", "Singapore") };
}

std::optional<Region> Region::named(const QString& id, const BuildInfo& build)
{
    // Rebuilds the whole table on every call. The match is exact and case-sensitive, so "NRT"
    // finds nothing.
    for (const Region& region : all(build)) {
        if (region.id == id) {
            return region;
        }
    }
    return std::nullopt;
}

QString Region::country() const
{
    if (id == QLatin1String("nrt") || id == QLatin1String("itm")) {
        return QStringLiteral("Japan");
    }
    if (id == QLatin1String("icn")) {
        return QStringLiteral("South Korea");
    }
    if (id == QLatin1String("sgp")) {
        return QStringLiteral("Singapore");
    }
    return {};
}

std::optional<QString> Region::countryCode() const
{
    if (id == QLatin1String("nrt") || id == QLatin1String("itm")) {
        return QStringLiteral("jp");
    }
    if (id == QLatin1String("icn")) {
        return QStringLiteral("kr");
    }
    if (id == QLatin1String("sgp")) {
        return QStringLiteral("sg");
    }
    return std::nullopt;
}

QString Region::title() const
{
    const QString land = country();
    // An id outside the table, or a country that equals its city (Singapore), gives the city
    // alone. Tokyo gives "Tokyo, Japan".
    if (land.isEmpty() || land == city) {
        return city;
    }
    return city + QStringLiteral(", ") + land;
}

QList<Region> Region::ranked(const QList<Region>& regions, const Latencies& latency)
{
    QList<Region> result = regions;
    if (latency.isEmpty()) {
        return result;
    }
    // A stable sort keeps the input order for every tie the comparison leaves.
    std::stable_sort(result.begin(), result.end(), [&latency](const Region& x, const Region& y) {
        const auto lx = latency.constFind(x.id);
        const auto ly = latency.constFind(y.id);
        const bool hasX = lx != latency.constEnd();
        const bool hasY = ly != latency.constEnd();
        if (hasX && hasY) {
            return *lx < *ly;
        }
        // Only measured-before-unmeasured counts as less, so two unmeasured regions tie. Example:
        // with nrt 40, sgp 12 and no itm, the input [nrt, itm, sgp] becomes [sgp, nrt, itm].
        return hasX && !hasY;
    });
    return result;
}

QJsonObject Region::toJson() const
{
    return QJsonObject {
        { QStringLiteral("id"), id },
        { QStringLiteral("city"), city },
        { QStringLiteral("testHost"), testHost },
    };
}

std::optional<Region> Region::fromJson(const QJsonValue& value)
{
    JsonReader reader(value);
    Region region { reader.string(QLatin1String("id")), reader.string(QLatin1String("city")),
        reader.string(QLatin1String("testHost")) };
    // If the reader cannot read any one of the three members, the whole row is rejected rather
    // than left with an empty field.
    if (!reader.ok()) {
        return std::nullopt;
    }
    return region;
}
