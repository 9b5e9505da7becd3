/*
 * Checks the bundled region table and the Region helpers built on it. Lookup by code is exact, and
 * titles and countries are worked out from the city. Ranking orders regions by measured latency,
 * keeping unmeasured ones last and input order for ties. JSON reads back only with all three
 * string members.
 */
#include "provider/Region.h"

#include "platform/BuildInfo.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Joins the ids with spaces so that a whole order compares as one string, e.g. "nrt itm icn sgp".
QString idsOf(const QList<Region>& regions)
{
    QStringList ids;
    for (const Region& region : regions) {
        ids.append(region.id);
    }
    return ids.join(QLatin1Char(' '));
}

// Dereferences named() without a check, so it is only called with codes the bundled table holds.
Region row(const char* id)
{
    return *Region::named(QLatin1String(id), BuildInfo::bundled());
}

} // namespace

TEST(Region, TableInItsOrder)
{
    const QList<Region>& all = Region::all(BuildInfo::bundled());
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(idsOf(all), QStringLiteral("nrt itm icn sgp"));
    const char* cities[] = { "Tokyo", "Osaka", "Seoul", "Singapore" };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(all[i].city, QLatin1String(cities[i]));
        EXPECT_FALSE(all[i].testHost.isEmpty()) << cities[i];
    }
}

TEST(Region, NamedMatchesTheCodeExactly)
{
    ASSERT_TRUE(Region::named(QStringLiteral("sgp"), BuildInfo::bundled()));
    EXPECT_EQ(*Region::named(QStringLiteral("sgp"), BuildInfo::bundled()), Region::all(BuildInfo::bundled())[3]);
    // The lookup is case-sensitive and does not trim, so each of these, like the empty code and
    // one outside the table, gives nothing.
    for (const char* code : { "SGP", "Sgp", "sgp ", "", "ewr" }) {
        EXPECT_FALSE(Region::named(QLatin1String(code), BuildInfo::bundled())) << code;
    }
}

TEST(Region, TitlesAndCountries)
{
    struct Row
    {
        const char* id;
        const char* city;
        const char* title;
        const char* country;
        // Optional because a city with no known country (the "ewr" row) has no code, and its title
        // is the bare city.
        std::optional<QString> code;
    };
    const Row rows[] = {
        { "nrt", "Tokyo", "Tokyo, Japan", "Japan", QStringLiteral("jp") },
        { "itm", "Osaka", "Osaka, Japan", "Japan", QStringLiteral("jp") },
        { "icn", "Seoul", "Seoul, South Korea", "South Korea", QStringLiteral("kr") },
        { "sgp", "Singapore", "Singapore", "Singapore", QStringLiteral("sg") },
        { "ewr", "New Jersey", "New Jersey", "", std::nullopt },
    };
    for (const Row& r : rows) {
        const Region region { QLatin1String(r.id), QLatin1String(r.city), QStringLiteral("host") };
        EXPECT_EQ(region.title(), QLatin1String(r.title)) << r.id;
        EXPECT_EQ(region.country(), QLatin1String(r.country)) << r.id;
        EXPECT_EQ(region.countryCode(), r.code) << r.id;
    }
}

TEST(Region, RankingPutsMeasuredFirstAndKeepsInputOrderForTies)
{
    const QList<Region> regions = Region::all(BuildInfo::bundled());
    const Latencies latency { { QStringLiteral("icn"), 40 }, { QStringLiteral("nrt"), 40 },
        { QStringLiteral("sgp"), 90 } };
    // Table order is nrt itm icn sgp; icn and nrt tie at 40 and nrt comes first in the input, sgp
    // at 90 follows, and the unmeasured itm goes last.
    EXPECT_EQ(idsOf(Region::ranked(regions, latency)), QStringLiteral("nrt icn sgp itm"));

    // The input order, not the table's, breaks ties.
    const QList<Region> reversed { row("sgp"), row("icn"), row("itm"), row("nrt") };
    // Same latencies over sgp icn itm nrt: icn now precedes nrt in the input, so it wins the tie.
    EXPECT_EQ(idsOf(Region::ranked(reversed, latency)), QStringLiteral("icn nrt sgp itm"));
    // With only nrt measured it moves to the front and the other three keep their input order, sgp
    // icn itm.
    EXPECT_EQ(idsOf(Region::ranked(reversed, { { QStringLiteral("nrt"), 12.5 } })), QStringLiteral("nrt sgp icn itm"));
}

TEST(Region, RankingWithoutLatenciesKeepsTheInput)
{
    const QList<Region> reversed { row("sgp"), row("icn"), row("itm"), row("nrt") };
    // No latencies leave the list as given; no regions give an empty list whatever the latencies.
    EXPECT_EQ(Region::ranked(reversed, {}), reversed);
    EXPECT_TRUE(Region::ranked({}, { { QStringLiteral("nrt"), 1 } }).isEmpty());
}

TEST(Region, JsonNeedsAllThreeMembers)
{
    const Region tokyo = row("nrt");
    EXPECT_EQ(Region::fromJson(tokyo.toJson()), tokyo);

    // Each case either lacks a member, has a testHost that is null or a number, or is an array
    // instead of an object.
    const char* failing[] = {
        R"({"id":"nrt","city":"Tokyo"})",
        R"({"id":"nrt","testHost":"h"})",
        R"({"city":"Tokyo","testHost":"h"})",
        R"({"id":"nrt","city":"Tokyo","testHost":null})",
        R"({"id":"nrt","city":"Tokyo","testHost":5})",
        R"(["nrt","Tokyo","h"])",
    };
    for (const char* json : failing) {
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json));
        // fromJson takes any QJsonValue, so the array is passed as an array to test that
        // non-objects are refused.
        const QJsonValue value = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
        EXPECT_FALSE(Region::fromJson(value)) << json;
    }
    // Members beyond the three are ignored.
    EXPECT_TRUE(
        Region::fromJson(QJsonDocument::fromJson(R"({"id":"x","city":"y","testHost":"z","extra":1})").object()));
}
